#pragma once

// A database of its own for each test, dropped afterwards, and game database
// engines connected to it.

#include "db/uDBEngine.h"
#include "gamedb/VarnEngine.DB.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace olvek::gamedb::test {

class GameDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // An engine for the server id on this test's database.
    std::unique_ptr<TVarnDBEngine> MakeEngine(std::uint16_t serverId) const;
    // A plain manager on this test's database, for setting up rows and
    // looking at them.
    db::TDBManager& Db() const { return *FDb; }
    const QString& DataBase() const { return FDataBase; }

    // Every row of the statement, each as its column texts ("<null>" for NULL).
    QList<QStringList> Rows(const QString& sql) const;
    // The first column of the first row.
    QString Value(const QString& sql) const;

private:
    QString FDataBase;
    std::unique_ptr<db::TDBManager> FAdmin;
    std::unique_ptr<db::TDBManager> FDb;
};

}  // namespace olvek::gamedb::test
