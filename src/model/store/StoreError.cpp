/*
 * Turns failures of the store and of the settings file into French messages a user can act on. A
 * StoreError keeps a kind and a detail, and message() builds the sentence for that kind.
 * reasonForSqliteCode maps a SQLite result code to a reason and sends SQLite's own text to the
 * log. reasonForFailedFileWrite gathers what the file system shows into FailedWriteFacts, and
 * reasonForFailedWrite picks one reason from them. The reason helpers are shared, so a failed
 * database write and a failed settings write give the same words.
 */
#include "model/store/StoreError.h"

#include "model/store/ReasonSentence.h"
#include "model/store/StoreLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <cerrno>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The reasons a failed write gives, whichever file it was: the database or the settings file.
QString fullDiskReason()
{
    return u"le disque est plein"_s;
}
QString readOnlyReason()
{
    return u"le dossier ou le fichier est en lecture seule"_s;
}
QString cannotCreateReason()
{
    return u"le fichier ne peut pas être ouvert ou créé (dossier absent ou en lecture seule)"_s;
}
QString directoryReason()
{
    return u"le chemin désigne un dossier, pas un fichier"_s;
}
QString writeErrorReason()
{
    return u"erreur d'écriture sur le disque"_s;
}

// Free room, beyond the file's own size, below which a failed write is taken to have failed for want of space:
// filesystems allocate whole blocks, and a new copy is written beside the old one before it replaces it.
constexpr qint64 kWriteRoom = 64 * 1024;

} // namespace

StoreError::StoreError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString StoreError::message() const
{
    // Each Kind has a case. The kinds whose detail is a bare path or version insert it with arg();
    // the others hand a prefix and the detail to withReason.
    switch (m_kind) {
    case Kind::cannotOpen:
        return withReason(u"Impossible d'ouvrir la base de données : "_s, m_detail);
    case Kind::notAStore:
        return u"Le fichier « %1 » n'est pas une base de données VeskoDesk. Il n'a pas été modifié."_s.arg(m_detail);
    case Kind::newerVersion:
        return u"Cette base de données (version %1) vient d'une version plus récente de VeskoDesk. "
               u"Mets l'application à jour pour l'ouvrir ; le fichier n'a pas été modifié."_s.arg(m_detail);
    case Kind::saveFailed:
    // A conflict is rolled back like a failed save, so it shares the sentence that says the saved
    // data is intact.
    case Kind::conflict:
        return withReason(u"Impossible d'enregistrer les modifications : "_s, m_detail,
                          u"Les données déjà enregistrées sont intactes."_s);
    case Kind::alreadyOpen:
        return u"La base de données « %1 » est déjà ouverte dans une autre fenêtre de VeskoDesk. "
               u"Utilise cette fenêtre ou ferme-la avant de rouvrir l'application."_s.arg(m_detail);
    case Kind::readOnly:
        return u"Le fichier « %1 » est en lecture seule : VeskoDesk ne pourrait pas y enregistrer tes modifications. "
               u"Rends le fichier modifiable, puis rouvre l'application. Il n'a pas été modifié."_s.arg(m_detail);
    case Kind::readOnlyStoreFolder:
        return u"Le dossier « %1 » est en lecture seule : VeskoDesk ne pourrait pas y enregistrer tes modifications. "
               u"Rends ce dossier modifiable, puis rouvre l'application. La base de données n'a pas été "
               u"modifiée."_s.arg(m_detail);
    case Kind::readOnlyFolder:
        return u"Le dossier « %1 » est en lecture seule : VeskoDesk ne peut pas y créer sa base de données. "
               u"Rends ce dossier modifiable ou choisis-en un autre, puis rouvre l'application."_s.arg(m_detail);
    case Kind::damaged:
        return u"Le fichier « %1 » est endommagé et ne peut pas être lu. Il n'a pas été modifié."_s.arg(m_detail);
    case Kind::settingsNotSaved:
        return withReason(u"Impossible d'enregistrer les réglages dans le fichier "_s, m_detail,
                          u"Les réglages déjà enregistrés sont intacts."_s);
    case Kind::tooLarge:
        return u"Ces données sont trop volumineuses pour être enregistrées (%1). Rien n'a été modifié."_s.arg(m_detail);
    }
    // Reached only for a value outside the enum's cases; the raw detail is then shown as it is.
    return m_detail;
}

QString StoreError::sizeText(qint64 bytes)
{
    // Units are decimal, with one decimal and the French comma: 2 500 000 bytes gives "2,5 Mo",
    // and 999 gives "999 octets".
    const QLocale french(QLocale::French, QLocale::France);
    if (bytes >= 1'000'000'000)
        return u"%1 Go"_s.arg(french.toString(double(bytes) / 1e9, 'f', 1));
    if (bytes >= 1'000'000)
        return u"%1 Mo"_s.arg(french.toString(double(bytes) / 1e6, 'f', 1));
    if (bytes >= 1'000)
        return u"%1 Ko"_s.arg(french.toString(double(bytes) / 1e3, 'f', 1));
    return u"%1 octets"_s.arg(bytes);
}

QString StoreError::reasonForSqliteCode(int code, const QString &sqliteMessage, int systemError)
{
    // The log line is written only when there is more to say than the bare code.
    if (!sqliteMessage.isEmpty() || systemError != 0)
        qCWarning(lcStore) << "SQLite error" << code << sqliteMessage << "errno" << systemError;
    // Tested before the mask: this extended code's low byte is SQLITE_CANTOPEN, which would
    // otherwise give the generic cannot-create reason.
    if (code == SQLITE_CANTOPEN_ISDIR)
        return directoryReason();
    // The low eight bits are the primary result code, so an extended code such as
    // SQLITE_IOERR_WRITE lands in the SQLITE_IOERR case.
    switch (code & 0xFF) {
    case SQLITE_FULL:
        return fullDiskReason();
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return readOnlyReason();
    case SQLITE_CANTOPEN:
        return cannotCreateReason();
    case SQLITE_IOERR:
        // A full disk often shows as a failed write of the shared-memory index rather than as SQLITE_FULL.
        if (systemError == ENOSPC || systemError == EDQUOT)
            return fullDiskReason();
        return writeErrorReason();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return u"la base de données est occupée par un autre programme"_s;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return u"le fichier est endommagé"_s;
    case SQLITE_CONSTRAINT:
        return u"les données ne respectent pas les règles de la base (un élément en double ou une référence "
               u"manquante, peut-être écrits par un autre programme)"_s;
    case SQLITE_TOOBIG:
        return u"une valeur dépasse la taille maximale que la base de données peut garder"_s;
    case SQLITE_NOMEM:
        return u"la mémoire est insuffisante"_s;
    default:
        // The code shown here is the full one, extended bits included.
        return u"erreur interne de la base de données (code %1)"_s.arg(code);
    }
}

QString StoreError::reasonForFailedFileWrite(const QString &path)
{
    const QFileInfo file(path);
    FailedWriteFacts facts;
    facts.isDirectory = file.isDir();
    // The nearest folder that exists: the file's own is made when missing.
    QString folder = file.absolutePath();
    // Walks up through parent folders until one exists or the root is reached. For /a/b/c.ini with
    // /a/b missing, /a is the folder examined.
    while (!QFileInfo::exists(folder) && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    const QFileInfo existing(folder);
    facts.folderExists = existing.isDir();
    const QStorageInfo storage(folder);
    // Any one of three facts makes it read-only: the volume is read-only, the nearest existing
    // folder is not writable, or the file exists and is not writable.
    facts.readOnly = (storage.isValid() && storage.isReadOnly()) || !existing.isWritable()
                     || (file.exists() && !file.isWritable());
    // -1 marks unknown room, which makes reasonForFailedWrite skip the room test.
    facts.bytesAvailable = storage.isValid() ? storage.bytesAvailable() : -1;
    // A missing file counts as zero bytes. A 10 000-byte file needs 75 536 bytes free (10 000 + 65
    // 536).
    facts.bytesNeeded = (file.exists() ? file.size() : 0) + kWriteRoom;
    return reasonForFailedWrite(facts);
}

StoreError StoreError::settingsNotSaved(const QString &path)
{
    // The detail is the quoted path, then " : ", then the reason, so the message names the file
    // before the reason.
    return StoreError(Kind::settingsNotSaved, u"« %1 » : %2"_s.arg(path, reasonForFailedFileWrite(path)));
}

QString StoreError::reasonForFailedWrite(const FailedWriteFacts &facts)
{
    // The first fact that holds decides the reason; the later tests are never reached.
    if (facts.isDirectory)
        return directoryReason();
    if (!facts.folderExists)
        return cannotCreateReason();
    if (facts.readOnly)
        return readOnlyReason();
    // With 40 000 bytes available and 75 536 needed, the reason is a full disk; with the room
    // unknown, the answer falls through to a write error.
    if (facts.bytesAvailable >= 0 && facts.bytesAvailable < facts.bytesNeeded)
        return fullDiskReason();
    return writeErrorReason();
}

} // namespace vesko
