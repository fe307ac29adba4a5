#pragma once

#include "services/api.h"

#include <QObject>
#include <QPointer>

// Common ground of the screens' C++ states: the shared Api (or one a test
// hands in) read at the time of each call.
class ScreenState : public QObject
{
    Q_OBJECT

public:
    explicit ScreenState(QObject *parent = nullptr);

    Api *api() const;
    void setApi(Api *api) { m_api = api; }

private:
    QPointer<Api> m_api;
};
