#include "table/FairPlay.h"

namespace table {

FairPlay::FairPlay() = default;
FairPlay::~FairPlay() = default;

void FairPlay::OnClickNewSeed() {
    if (status_.busy || !loggedIn_) return;
}

void FairPlay::Open(std::filesystem::path folder, std::string clientSeed) {
    folder_ = std::move(folder);
    status_.clientSeed = std::move(clientSeed);
    Changed();
}

void FairPlay::OnLogin(const FairSeed* fair) {
    loggedIn_ = fair != nullptr;
}

void FairPlay::OnRound(const FairSeed*, const std::vector<std::int64_t>&) {}

}  // namespace table
