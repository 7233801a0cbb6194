// CInstall2KWA4: a workaround group of the install engine without data of its own.
#pragma once

class CInstall2KWA4 {
};
