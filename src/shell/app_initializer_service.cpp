#include "app_initializer_service.h"

AppInitializerService::AppInitializerService(QObject *parent) : QObject(parent) {}

AppInitializerService::~AppInitializerService() = default;

QCoro::Task<void> AppInitializerService::initApp()
{
    co_await updateApiBaseUrl();
}

QCoro::Task<bool> AppInitializerService::updateApiBaseUrl()
{
    co_return false;
}

void AppInitializerService::injectLocalStorages(int) {}

QCoro::Task<bool> AppInitializerService::reconnectToServer()
{
    co_return co_await updateApiBaseUrl();
}

void AppInitializerService::setBaseUrl(const QString &address)
{
    m_currentBaseUrl = address;
    emit currentBaseUrlChanged();
    m_baseUrlReady = true;
    emit baseUrlReadyChanged();
}

void AppInitializerService::clearReady()
{
    m_baseUrlReady = false;
    emit baseUrlReadyChanged();
}
