// CVistaWaveRT: the WaveRT endpoint registry edits of a setup INI file. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

class CVistaWaveRT {
};
