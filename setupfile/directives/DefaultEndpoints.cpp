// The default-endpoint directive: "SetDefaultEndpoint" lines make the render or capture endpoint
// whose friendly name holds a text the Windows default.
#include "setupfile/engine/KINIFile.h"

#include "device/audio/CAudioEndpoints.h"
#include "foundation/core/CAnsiToWide.h"
#include "foundation/core/Conversions.h"
#include "foundation/log/LogScope.h"

// Turns the endpoint lines that an install section leads to into calls that set the Windows
// default endpoint. The first method finds the sections and the second reads their lines. Both
// return 0 whatever happens, so the return value says nothing about the outcome.
DWORD KINIFile::InstallAudioEndpointCfg(LPCSTR pszInstallSection)
{
    LOG_SCOPE("KINIFile::InstallAudioEndpointCfg : pszInstallSection = %s", pszInstallSection);
    ForEachDirectiveSection(pszInstallSection, DIRECTIVE_KEY_AUDIO_ENDPOINT_CFG, DIRECTIVE_FALLBACK_TASKS_ONLY,
                            [&](LPCSTR pszSection) { InstallAudioEndpointCfg2(pszSection, DIRECTIVE_KEY_SET_DEFAULT_ENDPOINT); });
    return 0;
}

DWORD KINIFile::InstallAudioEndpointCfg2(LPCSTR pszEndpointSection, LPCSTR pszKey)
{
    LOG_SCOPE("KINIFile::InstallAudioEndpointCfg2");
    _log.Line("szInstallAppSection = %s, pszInstallTag = %s", pszEndpointSection, pszKey);
    CAudioEndpoints endpoints;
    ForEachDirectiveLine(pszEndpointSection, pszKey, [&](INFCONTEXT& line) {
        char szField[INF_FIELD_SIZE];
        ReadField(line, 1, szField);
        // Capture needs a field that converts to 1; every other number means render.
        const int eCaptureRender = ConvertStrToNum(szField) == 1 ? AUDIO_DIRECTION_CAPTURE : AUDIO_DIRECTION_RENDER;
        _log.Line("eCaptureRender = %d", eCaptureRender);
        // A line without a second field changes nothing, and the walk goes on to the next one.
        if (ReadField(line, 2, szField)) {
            CAnsiToWide name(szField);
            endpoints.SetDefaultEndpoint(eCaptureRender, name);
        }
    });
    return 0;
}
