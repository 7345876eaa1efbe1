// The game's contact with the games service: activates the client when its object starts,
// signs the player in (retrying a failure at once), reports the balance to the leaderboard
// after every round and waits for the player's picture. Every step is logged and, where a
// log label is set, shown on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/MonoSingleton.h"

namespace ui {
class Label;
}

class GamesServicesClient;

class GooglePlay : public MonoSingleton<GooglePlay> {
public:
    bool isLogin = false;
    engine::Handle<ui::Label> _logs;
    // The leaderboard's identifier with the games service; a setting of the deployment.
    std::string leaderboard_money = "leaderboard_money";
    // The score SaveScore reports; the table scene hands in the session's balance.
    std::function<std::int64_t()> scoreToReport;

    void AutoLogin();
    void SaveScore();
    void LogOut();
    void AuthenticateCallback(bool isSucess);

    [[nodiscard]] bool waitingForAuth() const { return _isWaitingForAuth; }

protected:
    void Start() override;

private:
    void GooglePlayLog(const std::string& log);
    engine::Routine UserPictureLoad();

    bool _isWaitingForAuth = false;
};
