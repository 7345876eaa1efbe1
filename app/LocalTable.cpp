/*
 * Sets up a table in one call: the session gets its balance first, because UpdateAssets draws the
 * money at the end, and a missing part is skipped.
 */
#include "app/LocalTable.h"

#include "board/ChipSelecter.h"
#include "services/Loading.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

void OpenLocalTable(KobalSystem& table, std::int64_t balance) {
    table.session().Init(balance, 0);
    if (ChipSelecter* chips = table._chipSelecter.get()) chips->Init();
    if (Option* option = table._option.get()) option->Init();
    if (Popup* popup = table._popup.get()) popup->Init();
    table.HideMessage();
    if (Loading* loading = table._loading.get()) loading->Close();
    table.UpdateAssets();
}
