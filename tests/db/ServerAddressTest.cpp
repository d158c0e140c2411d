// Server addresses of aliases, as written in aliases.conf and --alias; no server needed.

#include "core/Error.h"
#include "db/Aliases.h"
#include "db/Database.h"
#include "db/ServerAddress.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace orv::db {
namespace {

TEST(ServerAddress, ReadsEveryFormOfTheAddress) {
    struct Case {
        const char* text;
        const char* user;
        const char* host;
        int port;
        const char* database;
        const char* schema;
    } cases[] = {
        {"postgresql://db.exchange.local/orvanta", "", "db.exchange.local", 0, "orvanta", "public"},
        {"postgresql://kassa@10.0.0.5:5433/tarif?schema=standard", "kassa", "10.0.0.5", 5433,
         "tarif", "standard"},
        {"postgresql://op@%2Fvar%2Frun%2Fpostgresql/tarif", "op", "/var/run/postgresql", 0, "tarif",
         "public"},
        {"POSTGRESQL://h/d?schema=Everyday", "", "h", 0, "d", "everyday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ServerAddress a = ServerAddress::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(a.user, QString::fromUtf8(c.user));
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.database, QString::fromUtf8(c.database));
        EXPECT_EQ(a.schemaName(), QString::fromUtf8(c.schema));
        // The address written back reads as the same address.
        const ServerAddress again = ServerAddress::parse(a.toUrl());
        EXPECT_EQ(again.host, a.host);
        EXPECT_EQ(again.user, a.user);
        EXPECT_EQ(again.port, a.port);
        EXPECT_EQ(again.schemaName(), a.schemaName());
    }
}

TEST(ServerAddress, RefusesPasswordsAndIncompleteAddresses) {
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"postgresql://kassa:secret@host/db", "пароль в адресе не хранится"},
        {"postgresql://host", "не указана база"},
        {"postgresql://host/", "не указана база"},
        {"postgresql://host:99999/db", "неправильный порт"},
        {"postgresql://host:abc/db", "неправильный порт"},
        {"postgresql:///db", "не указан сервер"},
        {"postgresql://host/db?sslmode=disable", "только параметр schema"},
        {"postgresql://host/db?schema=a;drop", "имя схемы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ServerAddress::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::Usage);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason)))
                << e.message().toStdString();
        }
    }
}

TEST(ServerAddress, AliasesNameServersInTheFileAndForTheRun) {
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("aliases.conf"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[OrvantaStandard]\nType=STANDARD\nPath=postgresql://kassa@srv/tarif\n"
        "[OrvantaEveryday]\nType=STANDARD\nPath=" +
        dir.path().toUtf8() + "\n");
    file.close();
    Aliases aliases(conf);
    EXPECT_TRUE(aliases.alias(QLatin1String(kStandardAlias)).isServer());
    EXPECT_EQ(aliases.alias(QLatin1String(kStandardAlias)).type, QStringLiteral("POSTGRESQL"));
    EXPECT_FALSE(aliases.alias(QLatin1String(kEverydayAlias)).isServer());

    aliases.bindForRun(QStringLiteral("OrvantaEveryday=postgresql://srv:6000/daily"));
    EXPECT_EQ(aliases.alias(QLatin1String(kEverydayAlias)).server().port, 6000);
    aliases.bindForRun(QStringLiteral("OrvantaStandard=") + dir.path());
    EXPECT_FALSE(aliases.alias(QLatin1String(kStandardAlias)).isServer());
    EXPECT_THROW(aliases.bindForRun(QStringLiteral("X=postgresql://u:p@srv/db")), Error);

    // Work on table files says so before opening the alias, instead of looking for a folder.
    try {
        Database::requireFolder(QLatin1String(kEverydayAlias),
                                aliases.path(QLatin1String(kEverydayAlias)));
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::Refused);
        EXPECT_TRUE(e.message().contains(QStringLiteral("сервер PostgreSQL (srv/daily)")))
            << e.message().toStdString();
    }
}

TEST(ServerAddress, ADamagedServerAddressInTheFileIsNamed) {
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("aliases.conf"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[OrvantaStandard]\nPath=postgresql://a:b@srv/tarif\n");
    file.close();
    try {
        Aliases aliases(conf);
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("повреждён"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("пароль"))) << e.message().toStdString();
    }
}

}  // namespace
}  // namespace orv::db
