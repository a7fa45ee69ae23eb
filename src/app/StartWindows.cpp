/*
 * Shows message boxes for a start that has to wait or is refused. The waiting window runs its own
 * event loop, in which a timer polls the claim while signals and the box's buttons can also end
 * it. A refusal either blocks until it is closed or, in a program that already runs, is handed to
 * the caller as an open window.
 */
#include "app/StartWindows.h"

#include "app/QuitSignals.h"
#include "text/CommonWording.h"
#include "ui/kit/AppIcon.h"
#include "ui/kit/DesktopDialogs.h"
#include "ui/kit/WindowFront.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <csignal>
#include <exception>

namespace ov::app::StartWindows {

namespace {

bool isQuitSignal(int number) {
    return number == SIGTERM || number == SIGINT || number == SIGHUP;
}

void dressBox(QMessageBox& box, const char* name) {
    box.setObjectName(QString::fromLatin1(name));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without an icon the box keeps Qt's default one.
    if (const QIcon icon = ui::AppIcon::icon(); !icon.isNull()) {
        box.setWindowIcon(icon);
    }
    ui::DesktopDialogs::dress(box);
}

} // namespace

WaitEnded showWhileWaiting(ClaimWait& wait, const std::string& sentence) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(CommonWording::appName()),
                    QString::fromStdString(sentence), QMessageBox::Cancel);
    dressBox(box, "startWaiting");
    WaitEnded result;
    // An exception must not travel through Qt's event loop, so the timer's handler parks it here
    // and it is rethrown after the loop has returned.
    std::exception_ptr failure;
    QEventLoop loop;
    // Declared after result and loop, so it is destroyed before the variables its handler refers
    // to.
    const QuitSignals signals([&](int number) {
        if (isQuitSignal(number)) {
            result.ended.signal = number;
            loop.quit();
        }
    });
    QTimer looks;
    looks.setInterval(50);
    QObject::connect(&looks, &QTimer::timeout, [&] {
        try {
            if (auto made = wait.decision()) {
                result.ended.decision = std::move(made);
                loop.quit();
            }
        } catch (...) {
            failure = std::current_exception();
            loop.quit();
        }
    });
    QObject::connect(&box, &QMessageBox::finished, [&] {
        // A decision or signal that came first keeps its place: closed is set only when neither is
        // known, as after Cancel.
        if (!result.ended.decision && result.ended.signal == 0) {
            result.closed = true;
        }
        loop.quit();
    });
    looks.start();
    ui::bringForward(box);
    loop.exec();
    looks.stop();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

void showRefusal(const std::string& sentence) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(CommonWording::appName()),
                    QString::fromStdString(sentence), QMessageBox::Ok);
    dressBox(box, "startRefused");
    // Ending the dialog with done makes exec below return, as pressing OK would.
    const QuitSignals signals([&box](int number) {
        if (isQuitSignal(number)) {
            box.done(QMessageBox::Ok);
        }
    });
    box.exec();
}

std::unique_ptr<QMessageBox> openRefusal(const std::string& sentence, std::function<void()> closed) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString::fromStdString(CommonWording::appName()),
                                             QString::fromStdString(sentence), QMessageBox::Ok);
    dressBox(*box, "startRefused");
    // The program goes on running, so the box must not block its other windows.
    box->setWindowModality(Qt::NonModal);
    // The callback runs inside the box's own finished signal, while the box is still in use.
    QObject::connect(box.get(), &QMessageBox::finished, [closed = std::move(closed)] { closed(); });
    ui::bringForward(*box);
    return box;
}

} // namespace ov::app::StartWindows
