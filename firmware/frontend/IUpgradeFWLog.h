// Where the firmware front end's run-log lines go: the library does not log, so the host gives it
// this (the setup-file engine fills it from its run log). Entry opens a level of indentation and
// Exit closes it; failure lines belong to the level open.
#pragma once

class IUpgradeFWLog {
public:
    virtual ~IUpgradeFWLog() {}
    virtual void Entry(const char* text) = 0;
    virtual void Failure(const char* text) = 0;
    virtual void Exit(const char* text) = 0;
};
