// CAddRmv: the refresh of the Add/Remove Programs window. One of the engine object's bases; its
// operations come with the work that needs them.
#pragma once

class CAddRmv {
};
