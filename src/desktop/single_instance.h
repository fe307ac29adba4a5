#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QLocalServer;

// One running app per user. The first start holds a lock file and listens
// on a local socket beside it; a later start finds the lock held, asks the
// first through the socket to bring its window forward, and ends. A lock
// and a socket left by a process that died do not count: the lock is taken
// over once its holder is gone and the socket is made anew.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        First,      // this process runs the app
        Handed,     // another runs it and was asked to come forward
        Unanswered, // another holds the place but did not answer
    };

    // `key` names the place; the default is one per user. `folder` holds
    // the lock and the socket; the default is a folder of the user's alone:
    // the runtime folder, else one made 0700 for the user in the temporary
    // folder, else one in the app's cache folder.
    explicit SingleInstance(const QString &key = defaultKey(), const QString &folder = defaultFolder(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultKey();
    static QString defaultFolder();

    // Takes the first place, or hands over to the process that has it.
    Role claim(std::chrono::milliseconds patience = std::chrono::seconds(3));

    QString lockPath() const;
    QString serverName() const;

signals:
    // A later start asked this one to bring its window forward.
    void activationRequested();

private:
    void listen();
    void onConnection();
    bool askFirst(std::chrono::milliseconds patience);

    QString m_key;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
