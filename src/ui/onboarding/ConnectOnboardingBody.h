#pragma once

#include "presentation/onboarding/OnboardingPresentation.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace ov::ui {

using SendIntent = std::function<void(const presentation::OnboardingIntent&)>;

/// The views of an onboarding page's hero and body, built afresh for every change of the page.
/// Only four bodies have views (control and files, cable, waiting, testing); the others give none.
namespace ConnectOnboardingBody {

/// None for no hero; a link picture in a 62-point hero frame; a symbol at its hero size.
QWidget* hero(const presentation::OnboardingHero& hero);
QWidget* body(const presentation::OnboardingStepBody& body, const SendIntent& send);

} // namespace ConnectOnboardingBody

/// A warning symbol and a message on a rounded plate 460 points wide, with an optional button
/// under the message.
class ConnectAttentionBox final : public QWidget {
public:
    static constexpr int boxWidth = 460;
    ConnectAttentionBox(const std::string& message, std::optional<presentation::TitledAction> action,
                        QWidget* parent = nullptr);
    /// The widest the message may wrap at.
    int messageWidth() const noexcept { return messageWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int messageWidth_ = 0;
};

} // namespace ov::ui
