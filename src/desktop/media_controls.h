#pragma once

#include <QObject>

class RadioProvider;

// The desktop's own controls for the radio: keyboard media keys and the
// player controls of the sound menu or lock screen. They drive the one
// radio as its buttons do and show its current article.
class MediaControls : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The desktop asked to bring the window forward.
    void raiseRequested();
};

// The platform's media controls for `radio`, owned by `parent`; null where
// the platform has none (or refuses them, which is logged).
MediaControls *createMediaControls(RadioProvider *radio, QObject *parent);
