#include "services/Popup.h"

#include "table/KobalSystem.h"

void Popup::OnClickOK() {
    if (KobalSystem* table = KobalSystem::Instance()) table->GameQuit();
}
