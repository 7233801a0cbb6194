// CShortCut: the shortcuts that setup INI files name. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

class CShortCut {
};
