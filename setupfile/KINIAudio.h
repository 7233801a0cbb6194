// KINIAudio: the waits for the maker's audio device. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

class KINIAudio {
};
