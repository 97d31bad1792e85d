// The album command channel: the shared block the outside writer fills, and its window message.
#include "player/untMain.h"

void TVlMain::OpenShareMem() {}
void TVlMain::CloseShareMem() {}
void TVlMain::WMShareData(TMessage&) {}
