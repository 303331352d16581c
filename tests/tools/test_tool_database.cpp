// zendb as a process: usage errors and help on every level, creating files
// at each schema version and upgrading them, users (login, roles, refusals)
// and registration fields (visibility, order, descriptions).
#include "ToolTestSupport.h"

#include <filesystem>

namespace zentest {
namespace {

TEST(ToolUsage, UsageErrorsExitTwoWithAMessage)
{
    CTempDir dir;
    const std::string db = dir.File("x.db");
    ASSERT_EQ(RunZendb({"init", db}).status, 0);
    const std::vector<std::vector<std::string>> cases = {
        {"no-such-command"},
        {"init"},                                            // FILE missing
        {"init", dir.File("y.db"), "--schema-version", "1.5"},
        {"--db", db, "--format", "xml", "info"},
        {"--db", db, "samples", "show"},                     // ID missing
        {"--db", db, "samples", "list", "--view", "yesterday"},
        {"--db", db, "samples", "list", "--measured-from", "2024-13-01"},
        {"--db", db, "samples", "list", "--where", "NoSuchField=1"},
        {"--db", db, "samples", "list", "--where", "Customer="},  // empty search text
        {"--db", db, "samples", "register", "S-1", "--pattern", "a", "--routine", "b"},
        {"--db", db, "samples", "register", "S-1", "--count", "0"},
        {"--db", db, "users", "add", "bob", "--role", "emperor"},
        {"--db", db, "fields", "move", "WorkOrder", "99"},
        {"--db", db, "report", "S-1", "--out", "report.txt"},
        {"--db", db, "evaluate", "S-1", "--run", "0"},
        {"--db", db, "patterns", "add", "P", "--set", "NrOfIndents=many"},
    };
    for (const auto& args : cases) {
        const CRun run = RunZendb(args);
        std::string command;
        for (const std::string& arg : args)
            command += " " + arg;
        EXPECT_EQ(run.status, 2) << "zendb" << command << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << command;
        EXPECT_TRUE(run.out.empty()) << command << ": " << run.out;
    }
}

TEST(ToolUsage, HelpOnEveryLevel)
{
    const std::vector<std::vector<std::string>> levels = {
        {"--help"}, {"init", "--help"}, {"samples", "--help"}, {"samples", "register", "--help"},
        {"samples", "list", "--help"}, {"runs", "import", "--help"}, {"evaluate", "--help"},
        {"report", "--help"}, {"patterns", "add", "--help"}, {"users", "--help"}, {"fields", "move", "--help"},
        {"demo", "--help"}, {"gui", "--help"},
    };
    for (const auto& args : levels) {
        const CRun run = RunZendb(args);
        EXPECT_EQ(run.status, 0) << args.front() << ": " << run.err;
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << args.front() << ": " << run.out;
    }
    const CRun version = RunZendb({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zendb ", 0), 0u) << version.out;
}

TEST(ToolUsage, FailedOperationsExitOneWithOneLine)
{
    CTempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"--db", dir.File("missing.db"), "info"},
        {"init", dir.Path().string()},                      // a folder, not a new file
    };
    for (const auto& args : cases) {
        const CRun run = RunZendb(args);
        EXPECT_EQ(run.status, 1) << args.back() << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("zendb: ", 0), 0u) << run.err;
    }
    // Not a database at all.
    WriteFileText(dir.File("text.db"), "hello\n");
    const CRun garbage = RunZendb({"--db", dir.File("text.db"), "info"});
    EXPECT_EQ(garbage.status, 1) << garbage.err;
}

TEST(ToolDatabase, InitAtEachVersionAndUpgrade)
{
    CTempDir dir;
    for (const char* version : {"1.6", "1.7", "1.8", "1.9"}) {
        const std::string db = dir.File(std::string("v") + version + ".db");
        const CRun init = RunZendb({"--format", "json", "init", db, "--schema-version", version});
        ASSERT_EQ(init.status, 0) << init.err;
        EXPECT_EQ(nlohmann::json::parse(init.out)["SchemaVersion"], version);

        const CRun upgrade = RunZendb({"--db", db, "--format", "json", "upgrade"});
        ASSERT_EQ(upgrade.status, 0) << upgrade.err;
        const auto result = nlohmann::json::parse(upgrade.out);
        EXPECT_EQ(result["PreviousSchemaVersion"], version);
        EXPECT_EQ(result["SchemaVersion"], "1.9");
        EXPECT_EQ(result["Upgraded"], std::string(version) != "1.9");
        EXPECT_TRUE(upgrade.err.empty()) << upgrade.err;

        const CRun again = RunZendb({"--db", db, "upgrade"});
        EXPECT_NE(again.out.find("nothing to upgrade"), std::string::npos) << again.out;
    }
    // An existing file is never overwritten.
    const CRun twice = RunZendb({"init", dir.File("v1.9.db")});
    EXPECT_EQ(twice.status, 1);
}

TEST(ToolDatabase, InfoCountsWhatTheFileHolds)
{
    CTempDir dir;
    const std::string db = dir.File("info.db");
    ASSERT_EQ(RunZendb({"init", db, "--admin", "boss", "--password", "s3cret"}).status, 0);
    ASSERT_EQ(RunZendb({"--db", db, "--user", "boss", "samples", "register", "I-1"}, {{"ZEN_PASSWORD", "s3cret"}})
                  .status,
              0);
    const CRun info = RunZendb({"--db", db, "--format", "json", "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    const auto json = nlohmann::json::parse(info.out);
    EXPECT_EQ(json["SchemaVersion"], "1.9");
    EXPECT_EQ(json["Samples"], 1);
    EXPECT_EQ(json["Users"], 1);
    EXPECT_EQ(json["RegistrationFields"], 27);
    EXPECT_EQ(json["VisibleRegistrationFields"], 8);
    EXPECT_EQ(std::filesystem::path(json["Path"].get<std::string>()), std::filesystem::path(db));
}

// File names with the characters of a connection string: the tool creates,
// opens and reports exactly that file.
TEST(ToolDatabase, FileNamesWithConnectionStringCharacters)
{
    CTempDir dir;
    for (const char* name : {"a;b.db", "}x{.db", "k=v;Dbq=other.db;.db", " lead.db"}) {
        const std::string db = dir.File(name);
        const CRun init = RunZendb({"init", db});
        ASSERT_EQ(init.status, 0) << name << ": " << init.err;
        ASSERT_EQ(RunZendb({"--db", db, "samples", "register", "S-1"}).status, 0) << name;
        const CRun info = RunZendb({"--db", db, "--format", "json", "info"});
        ASSERT_EQ(info.status, 0) << name << ": " << info.err;
        const auto json = nlohmann::json::parse(info.out);
        EXPECT_EQ(json["Samples"], 1) << name;
        EXPECT_EQ(std::filesystem::path(json["Path"].get<std::string>()), std::filesystem::path(db));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.db")));
}

TEST(ToolDatabase, StationConfigurationNamesTheDefaultFile)
{
    CTempDir dir;
    const std::string db = dir.File("configured.db");
    ASSERT_EQ(RunZendb({"init", db}).status, 0);
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nDatabaseFile=" + db + "\n");
    const CRun info = RunZendb({"--format", "json", "info"}, {{"ZEN_CONFIG", config}});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Path"], db);
}

TEST(ToolDatabase, AServerInTheStationConfigurationIsNamedAndAFileGivenIsTheOneOpened)
{
    CTempDir dir;
    const std::string db = dir.File("given.db");
    ASSERT_EQ(RunZendb({"init", db}).status, 0);
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nDatabaseFile=" + db +
                              "\nServer=postgresql://zen:geheim@127.0.0.1:1/zen\n");
    // Without --db the tool says which server the station uses (password
    // masked) instead of opening the file beside it.
    const CRun refused = RunZendb({"info"}, {{"ZEN_CONFIG", config}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "zendb: the station configuration names the server database "
                           "'postgresql://zen:***@127.0.0.1:1/zen'; zendb works on database files: name one with "
                           "--db FILE (zendb copy moves a database between a server and a file)\n");
    // With --db the file given is opened, not the configured server.
    const CRun info = RunZendb({"--db", db, "--format", "json", "info"}, {{"ZEN_CONFIG", config}});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Path"], db);
}

TEST(ToolDatabase, UnreadableStationConfigurationIsAnErrorNamingTheFile)
{
    CTempDir dir;
    const std::string config = dir.File("ZEN.ini");
    WriteFileText(config, "[Database]\nDatabaseFile=/M\xfcller.db\n");
    const CRun info = RunZendb({"--format", "json", "info"}, {{"ZEN_CONFIG", config}});
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.err.find("The station configuration file '" + config +
                            "' cannot be read: it is not UTF-8 text (line 2)."),
              std::string::npos)
        << info.err;
}

class ToolUsers : public CToolFixture {
protected:
    void SetUp() override
    {
        m_db = m_dir.File("users.db");
        ASSERT_EQ(RunZendb({"init", m_db, "--admin", "boss", "--password", "s3cret"}).status, 0);
    }
    std::vector<std::string> Admin(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--user", "boss", "--password", "s3cret"});
        return args;
    }
};

TEST_F(ToolUsers, AdministrationNeedsTheAdministratorsLogin)
{
    const CRun anonymous = Zendb({"users", "add", "ana", "--new-password", "pw"});
    EXPECT_EQ(anonymous.status, 1);
    EXPECT_NE(anonymous.err.find("administrator"), std::string::npos) << anonymous.err;

    const CRun wrong = Zendb({"--user", "boss", "--password", "nope", "info"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("login failed"), std::string::npos) << wrong.err;

    // The password may come from the environment.
    const CRun fromEnv = Zendb({"--user", "boss", "info"}, {{"ZEN_PASSWORD", "s3cret"}});
    EXPECT_EQ(fromEnv.status, 0) << fromEnv.err;

    Ok(Admin({"users", "add", "ana", "--new-password", "pw", "--role", "operator"}));
    const CRun operatorAdds = Zendb({"--user", "ana", "--password", "pw", "users", "add", "eve",
                                     "--new-password", "x"});
    EXPECT_EQ(operatorAdds.status, 1);
    EXPECT_NE(operatorAdds.err.find("administrator"), std::string::npos) << operatorAdds.err;
}

TEST_F(ToolUsers, AddListChangeAndDelete)
{
    Ok(Admin({"users", "add", "ana", "--new-password", "pw", "--role", "supervisor"}));
    EXPECT_EQ(Zendb(Admin({"users", "add", "ana", "--new-password", "pw"})).status, 1);   // exists

    auto users = Json({"users", "list"});
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]["Name"], "ana");
    EXPECT_EQ(users[0]["Role"], 1);
    EXPECT_EQ(users[1]["Name"], "boss");
    EXPECT_EQ(users[1]["RoleName"], "administrator");

    Ok(Admin({"users", "passwd", "ana", "--new-password", "new"}));
    EXPECT_EQ(Zendb({"--user", "ana", "--password", "pw", "info"}).status, 1);
    EXPECT_EQ(Zendb({"--user", "ana", "--password", "new", "info"}).status, 0);

    // The last administrator stays.
    const CRun last = Zendb(Admin({"users", "delete", "boss"}));
    EXPECT_EQ(last.status, 1);
    EXPECT_NE(last.err.find("last administrator"), std::string::npos) << last.err;
    EXPECT_EQ(Zendb(Admin({"users", "role", "boss", "operator"})).status, 1);

    EXPECT_EQ(Zendb(Admin({"users", "delete", "nobody"})).status, 1);
    Ok(Admin({"users", "delete", "ana"}));
    users = Json({"users", "list"});
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["Name"], "boss");
}

TEST_F(ToolUsers, InitWithAnAdminAtAnOldVersionKeepsTheVersion)
{
    const std::string old = m_dir.File("old.db");
    ASSERT_EQ(RunZendb({"init", old, "--schema-version", "1.7", "--admin", "root", "--password", "pw"}).status, 0);
    const CRun upgrade = RunZendb({"--db", old, "--user", "root", "--password", "pw", "--format", "json", "upgrade"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.err;
    EXPECT_EQ(nlohmann::json::parse(upgrade.out)["PreviousSchemaVersion"], "1.7");
}

TEST_F(ToolUsers, FieldsShowHideMoveDescribe)
{
    auto fields = Json({"fields", "list"});
    ASSERT_EQ(fields.size(), 27u);
    EXPECT_EQ(fields[0]["Control"], "WorkOrder");
    EXPECT_EQ(fields[8]["Control"], "CustomField1");
    EXPECT_EQ(fields[8]["Visible"], false);

    // Changing fields needs the administrator's login.
    Ok(Admin({"fields", "show", "customfield1"}));           // any letter case
    Ok(Admin({"fields", "describe", "CustomField1", "Heat lot"}));
    Ok(Admin({"fields", "hide", "Detail"}));
    const CRun moved = Zendb(Admin({"fields", "move", "Heat lot", "0"}));   // by its description
    ASSERT_EQ(moved.status, 0) << moved.err;
    // Moving shifts the date fields away from the positions the dialog expects.
    EXPECT_NE(moved.err.find("positions 5 and 6"), std::string::npos) << moved.err;

    fields = Json({"fields", "list"});
    EXPECT_EQ(fields[0]["Control"], "CustomField1");
    EXPECT_EQ(fields[0]["Visible"], true);
    EXPECT_EQ(fields[0]["Description"], "Heat lot");
    EXPECT_EQ(fields[1]["Control"], "WorkOrder");
    EXPECT_EQ(fields[3]["Control"], "Detail");
    EXPECT_EQ(fields[3]["Visible"], false);
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]["DisplayOrder"], static_cast<int>(i));

    EXPECT_EQ(Zendb(Admin({"fields", "show", "NoSuchField"})).status, 2);
}

} // namespace
} // namespace zentest
