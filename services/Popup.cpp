/*
 * Runs the quit action on OK, if one is set.
 */
#include "services/Popup.h"

void Popup::OnClickOK() {
    if (onQuit) onQuit();
}
