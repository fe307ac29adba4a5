#pragma once

class QObject;
class QWindow;

// Keeps WindowSight::covered up to date for `window` where the windowing
// system reports a window hidden behind others (X11 without a compositor);
// elsewhere it stays false. The watch lives as long as `parent`.
void watchCoveredWindow(QWindow *window, QObject *parent);
