#pragma once

#include "core/logger.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// A read answered by this device's own store where it has one (modes 0 and
// 2), else by the server it talks to. A failure is logged as
// `failurePrefix` and the error, and rethrown.
template<typename Result, typename ReadStore, typename AskServer>
QCoro::Task<Result> readStoreOrServer(bool hasStore, ReadStore readStore, AskServer askServer,
                                      std::shared_ptr<Logger> logger, QString failurePrefix)
{
    try {
        if (hasStore)
            co_return readStore();
        co_return co_await askServer();
    } catch (...) {
        logger->errorAndRethrow(failurePrefix);
    }
}
