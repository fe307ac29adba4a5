#pragma once

#include <QtGlobal>

// The application object: Qt GUI's own, and on Windows the widgets' one,
// which the system tray's notifications need.
#ifdef Q_OS_WIN
#include <QApplication>
using DesktopApplication = QApplication;
#else
#include <QGuiApplication>
using DesktopApplication = QGuiApplication;
#endif
