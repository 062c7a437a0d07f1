/*
 * The single definitions of the control state and the globals beside it.
 */
#include "store/controls.h"

namespace lumetra {

CONTROLS_TYPE Controls;
std::int32_t SelCh = 0;
bool ZiziReady = false;

}  // namespace lumetra
