// Recording the control.exe starts of the window refreshes.
#include "testbed/PanelShellRecorder.h"

namespace testbed {

// The start function in the panel shell table is swapped for one that records and reports success.
// It is a plain function pointer without a context argument, so this static leads it to the live
// recorder.
PanelShellRecorder* PanelShellRecorder::s_current = nullptr;

PanelShellRecorder::PanelShellRecorder() : m_saved(GetPanelShell())
{
    s_current = this;
    GetPanelShell().pfnShellExecuteEx = &PanelShellRecorder::ShellExecuteEx;
}

PanelShellRecorder::~PanelShellRecorder()
{
    GetPanelShell() = m_saved;
    s_current = nullptr;
}

BOOL PanelShellRecorder::ShellExecuteEx(SHELLEXECUTEINFOA* pInfo)
{
    // A std::string cannot be built from a null pointer.
    auto text = [](LPCSTR psz) { return psz != nullptr ? std::string(psz) : std::string("<null>"); };
    s_current->m_starts.push_back(
        {text(pInfo->lpVerb), text(pInfo->lpFile), text(pInfo->lpParameters), pInfo->nShow, pInfo->fMask});
    return TRUE;
}

} // namespace testbed
