/*
 * Sign-in, score reports and sign-out go through the active games-services client, which Start
 * sets up from the installed one. The outcomes of a sign-in and of a report come back in callbacks
 * that hold a handle to this object instead of a pointer, so one that arrives after its
 * destruction does nothing. While _isWaitingForAuth is set, AutoLogin sends no further request.
 */
#include "services/GooglePlay.h"

#include "engine/Log.h"
#include "platform/GamesServicesClient.h"
#include "ui/Label.h"

void GooglePlay::Start() {
    GooglePlayLog("Ready...");
    if (GamesServicesClient* client = GamesServicesClient::Installed()) {
        // The other methods reach the client through Active(), not Installed(), so they depend on
        // the Activate call that ends this block.
        client->Initialize(GamesServicesClient::Configuration{});
        client->SetDebugLogging(true);
        GamesServicesClient::Activate();
    }
}

void GooglePlay::GooglePlayLog(const std::string& log) {
    engine::Log::Info("<color=lime>[GooglePlay]</color><color=teal> " + log + "</color>");
    if (ui::Label* label = _logs.get()) label->SetText(log);
}

void GooglePlay::AutoLogin() {
    if (_isWaitingForAuth) return;
    GamesServicesClient* client = GamesServicesClient::Active();
    if (client != nullptr && client->IsAuthenticated()) {
        isLogin = true;
        GooglePlayLog(client->DisplayName());
        return;
    }
    GooglePlayLog("Authentication...");
    _isWaitingForAuth = true;
    if (client == nullptr) {
        engine::Log::Error("no games-services client is active");
        return;
    }
    engine::Handle<GooglePlay> self = engine::MakeHandle(this);
    client->Authenticate([self](bool signedIn) {
        if (GooglePlay* play = self.get()) play->AuthenticateCallback(signedIn);
    });
}

void GooglePlay::AuthenticateCallback(bool isSucess) {
    GooglePlayLog("Loading...");
    if (isSucess) {
        isLogin = true;
        GamesServicesClient* client = GamesServicesClient::Active();
        GooglePlayLog("Welcome" + (client != nullptr ? client->DisplayName() : std::string()));
        StartCoroutine(UserPictureLoad(), "UserPictureLoad");
        return;
    }
    // Cleared before the retry, because AutoLogin returns at once while it is set.
    _isWaitingForAuth = false;
    GooglePlayLog("Login Fail");
    AutoLogin();
}

engine::Routine GooglePlay::UserPictureLoad() {
    GooglePlayLog("UserPicture Downloading...");
    auto picture = [] {
        GamesServicesClient* client = GamesServicesClient::Active();
        return client != nullptr ? client->Picture() : std::nullopt;
    };
    auto read = picture();
    // Polls until there is a picture; having no active client counts as no picture yet. The
    // reading comes before the wait, so even a picture found here is followed by a pause of 0.1
    // seconds.
    while (!read) {
        read = picture();
        co_await engine::WaitForSecondsRealtime{0.1};
    }
    GooglePlayLog("UserPicture Download Complete...");
    co_await engine::NextFrame{};
}

void GooglePlay::SaveScore() {
    GamesServicesClient* client = GamesServicesClient::Active();
    // An empty scoreToReport would throw when called, so it is handled like a missing client.
    if (client == nullptr || !scoreToReport) {
        GooglePlayLog("ReportScore Fail");
        return;
    }
    engine::Handle<GooglePlay> self = engine::MakeHandle(this);
    client->ReportScore(scoreToReport(), leaderboard_money, [self](bool accepted) {
        if (GooglePlay* play = self.get()) play->GooglePlayLog(accepted ? "ReportScore Sucess" : "ReportScore Fail");
    });
}

void GooglePlay::LogOut() {
    GooglePlayLog("LogOut...");
    if (GamesServicesClient* client = GamesServicesClient::Active()) client->SignOut();
}
