#pragma once

#include <QEventLoop>
#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `task` to completion in a nested event loop and returns its result or
// rethrows its failure. (QCoro::waitFor drops a task's exception and never
// returns.) For start-up, shutdown and tests; the UI itself never blocks.
template<typename T>
T blockingWait(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = [&]() -> QCoro::Task<void> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        auto running = runner();
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = [&]() -> QCoro::Task<void> {
            try {
                result.emplace(co_await std::move(task));
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        };
        auto running = runner();
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
