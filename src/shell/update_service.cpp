#include "update_service.h"

UpdateService::UpdateService(QObject *parent) : QObject(parent) {}

UpdateService::~UpdateService() = default;

QCoro::Task<bool> UpdateService::checkForUpdates()
{
    co_return true;
}
