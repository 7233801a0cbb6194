// CInstallVideo: a part of the install engine that holds nothing and does nothing.
#pragma once

class CInstallVideo {
};
