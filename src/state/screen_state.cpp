/*
 * Falls back to the shared Api when none is set.
 */
#include "state/screen_state.h"

#include "state/app_scope.h"

ScreenState::ScreenState(QObject *parent)
    : QObject(parent)
{
}

Api *ScreenState::api() const
{
    return m_api ? m_api.data() : AppScope::instance()->api();
}
