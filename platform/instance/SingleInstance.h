#pragma once
// Tells a second start of the program from the first, and lets the second bring the first to the
// front. The first instance listens on a local socket in a folder of the user's private runtime
// folder ($XDG_RUNTIME_DIR/folianta, mode 0700), named for the user's config folder; no other
// user can take, block or answer it. A socket left behind by a crashed instance is taken over.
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

    // The socket's full path; empty when no private folder could be had (then every instance
    // runs on its own).
    QString socketName() const { return name_; }

signals:
    void raiseRequested();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace instance
