#include "desktop/app_identity.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

QString siteName()
{
    return u"كيفورا"_s;
}

QString desktopEntryName()
{
    return u"kivora"_s;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/hicolor/%1x%1/apps/kivora.png"_s.arg(size), QSize(size, size));
    return icon;
}

void identifyApplication()
{
    // Wayland compositors match windows to the entry by this name; X11
    // window managers by the window class, which is the application's name.
    QGuiApplication::setDesktopFileName(desktopEntryName());
    QGuiApplication::setWindowIcon(applicationIcon());
}
