// The Kakao link's wait texts, for the feature's source and its tests.
#pragma once

#include <QString>

namespace app {

// The step of the wait for the user's login: "카카오 로그인을 기다리는 중... 남은 시간
// {m}:{ss}" (a negative count reads as 0:00).
QString kakao_wait_text(int seconds_left);

}  // namespace app
