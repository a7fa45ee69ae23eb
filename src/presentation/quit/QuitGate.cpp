#include "presentation/quit/QuitGate.h"

namespace ov::presentation {

void QuitGate::quitWithoutAsking(const std::function<void()>& answer) {
    quitsWithoutAsking_ = true;
    if (isTerminating_) {
        if (answer) {
            answer();
        }
    } else if (sendFromRunLoop_) {
        sendFromRunLoop_();
    }
}

} // namespace ov::presentation
