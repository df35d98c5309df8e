#pragma once
// Tells a second start of the program from the first, and lets the second bring the first to the
// front. The first instance listens on a local socket named for the user's config folder.
#include <QObject>
#include <QString>

class QLocalServer;

namespace instance {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answers on the socket.
    bool anotherRunning() const;
    // Becomes the running instance; false when the socket cannot be taken.
    bool listen();
    // Asks the running instance to show its main window maximised and in front.
    bool bringRunningToFront() const;

    QString socketName() const { return name_; }

signals:
    void raiseRequested();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace instance
