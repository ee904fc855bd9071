#pragma once

#include "models/app_exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QBluetoothAddress;
class QTcpSocket;
class QBluetoothSocket;
class QLowEnergyController;
class QLowEnergyService;

// A failure of a printer link or a print job; its message is shown to the user.
class PrinterException : public AppException
{
public:
    using AppException::AppException;
};

// How a thermal-printer record is reached. A record without one (a bonded
// classic Bluetooth device) has std::nullopt.
enum class PrinterConnectionType { Usb = 0, Ble = 1, Network = 2 };

// The stored code of a record's connection type: 0 USB, 1 BLE, 2 network,
// -1 none; and back (any other number is none).
int printerConnectionTypeCode(std::optional<PrinterConnectionType> type);
std::optional<PrinterConnectionType> printerConnectionTypeFromCode(qint64 code);
QString printerConnectionTypeName(PrinterConnectionType type);

// One printer link: the platform's record of a device (name, address,
// connection type, vendor and product id) and the operations on it. USB,
// BLE, classic Bluetooth and network printers all sit behind it, so the
// connection and retry logic of PrinterService is written once.
//
// connect() answers whether the link is up and never throws; write()
// throws PrinterException when the bytes were not handed over (and refuses
// to write on a link that is not connected); disconnect() never throws.
// Every implementation bounds each of its waits with a deadline.
class PrinterConnection
{
public:
    PrinterConnection(QString name, QString address, std::optional<PrinterConnectionType> type);
    virtual ~PrinterConnection();
    PrinterConnection(const PrinterConnection &) = delete;
    PrinterConnection &operator=(const PrinterConnection &) = delete;

    // A null text when the record has no name.
    QString name() const { return m_name; }
    QString address() const { return m_address; }
    std::optional<PrinterConnectionType> connectionType() const { return m_type; }
    // A record rebuilt from stored keys may carry no connection type.
    void setConnectionType(std::optional<PrinterConnectionType> type) { m_type = type; }
    int vendorId = 0;
    int productId = 0;

    virtual QCoro::Task<bool> connect() = 0;
    virtual bool isConnected() const = 0;
    virtual QCoro::Task<void> write(const QByteArray &data) = 0;
    virtual QCoro::Task<void> disconnect() = 0;

protected:
    QString m_name;
    QString m_address;
    std::optional<PrinterConnectionType> m_type;
};

using PrinterConnectionPtr = std::shared_ptr<PrinterConnection>;

// Raw TCP to a network printer (port 9100 unless told otherwise).
class NetworkPrinterConnection : public PrinterConnection
{
public:
    NetworkPrinterConnection(QString address, quint16 port = 9100, QString name = QString());
    ~NetworkPrinterConnection() override;

    // The system send buffer asked for while a job is written.
    static constexpr int kSendBufferBytes = 64 * 1024;

    // Limits of opening the connection and of the printer taking no bytes
    // while a job is handed over.
    void setConnectLimit(std::chrono::milliseconds limit) { m_connectLimit = limit; }
    void setWriteLimit(std::chrono::milliseconds limit) { m_writeLimit = limit; }
    quint16 port() const { return m_port; }

    QCoro::Task<bool> connect() override;
    bool isConnected() const override;
    QCoro::Task<void> write(const QByteArray &data) override;
    QCoro::Task<void> disconnect() override;
    // The text of the last socket failure ("" when none).
    QString lastError() const { return m_lastError; }

private:
    quint16 m_port;
    std::chrono::milliseconds m_connectLimit{5000};
    std::chrono::milliseconds m_writeLimit{5000};
    std::shared_ptr<QTcpSocket> m_socket;
    QString m_lastError;
};

// A USB printer on Linux: a CUPS queue that takes raw jobs. A job is
// `lp -d <queue> -o raw` with the bytes on standard input. There is nothing
// to open, so connect() marks the link usable when the queue has a name.
class CupsPrinterConnection : public PrinterConnection
{
public:
    explicit CupsPrinterConnection(QString queue, QString name = QString());

    void setJobLimit(std::chrono::milliseconds limit) { m_jobLimit = limit; }
    // The program run for a job ("lp", looked up on PATH).
    void setProgram(QString program) { m_program = std::move(program); }

    // The CUPS destinations (`lpstat -e`), none when it fails or passes `limit`.
    static QCoro::Task<QStringList> listQueues(std::chrono::milliseconds limit);

    QCoro::Task<bool> connect() override;
    bool isConnected() const override { return m_connected; }
    QCoro::Task<void> write(const QByteArray &data) override;
    QCoro::Task<void> disconnect() override;

private:
    QString m_program = QStringLiteral("lp");
    std::chrono::milliseconds m_jobLimit{30000};
    bool m_connected = false;
};

// The Windows print spooler's place behind the same interface. Not
// available in this build: it never connects and refuses every job.
class WindowsSpoolerConnection : public PrinterConnection
{
public:
    explicit WindowsSpoolerConnection(QString printerName);
    static QString unavailableMessage();

    QCoro::Task<bool> connect() override;
    bool isConnected() const override { return false; }
    QCoro::Task<void> write(const QByteArray &data) override;
    QCoro::Task<void> disconnect() override;
};

// What both kinds of Bluetooth printer share: the local adapter, the
// printer's address and the time limit of the link's waits.
class BluetoothPrinterConnection : public PrinterConnection
{
public:
    void setLimit(std::chrono::milliseconds limit) { m_limit = limit; }

    // True at once while connected; false without a local adapter (logged)
    // or when the address does not read as one; else connectTo it.
    QCoro::Task<bool> connect() final;

protected:
    BluetoothPrinterConnection(QString address, QString name, std::optional<PrinterConnectionType> type,
                               std::chrono::milliseconds limit);
    virtual QCoro::Task<bool> connectTo(QBluetoothAddress remote) = 0;

    std::chrono::milliseconds m_limit;
};

// A Bluetooth Low Energy printer: the first writable characteristic of its
// services takes the job in chunks. Without a local adapter it never
// connects and refuses every job.
class BlePrinterConnection : public BluetoothPrinterConnection
{
public:
    BlePrinterConnection(QString address, QString name = QString());
    ~BlePrinterConnection() override;

    bool isConnected() const override;
    QCoro::Task<void> write(const QByteArray &data) override;
    QCoro::Task<void> disconnect() override;

protected:
    QCoro::Task<bool> connectTo(QBluetoothAddress remote) override;

private:
    std::shared_ptr<QLowEnergyController> m_controller;
    std::shared_ptr<QLowEnergyService> m_service;
    QByteArray m_characteristicUuid;
    bool m_withResponse = false;
};

// A classic Bluetooth printer on the serial port profile (RFCOMM). Without
// a local adapter it never connects and refuses every job.
class ClassicBluetoothConnection : public BluetoothPrinterConnection
{
public:
    ClassicBluetoothConnection(QString address, QString name = QString());
    ~ClassicBluetoothConnection() override;

    bool isConnected() const override;
    // Writes the bytes and waits until all of them are sent.
    QCoro::Task<void> write(const QByteArray &data) override;
    QCoro::Task<void> disconnect() override;

protected:
    QCoro::Task<bool> connectTo(QBluetoothAddress remote) override;

private:
    std::shared_ptr<QBluetoothSocket> m_socket;
};

// Whether this machine has a Bluetooth adapter.
bool hasBluetoothAdapter();
// "No hay adaptador Bluetooth disponible"
QString noBluetoothAdapterMessage();
