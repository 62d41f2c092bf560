#include <gtest/gtest.h>

#include <string>

#include "tests/support/RecordingServer.h"

namespace {

constexpr char kRealm[] = "QV Server";

std::string RequestWith(const std::string& headers) {
    return "GET /secret HTTP/1.1\r\n" + headers + "\r\n";
}

std::string Base64Of(const std::string& plain) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char c : plain) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += digits[(bits >> count) & 0x3F];
        }
    }
    if (count > 0) {
        out += digits[(bits << (6 - count)) & 0x3F];
    }
    while (out.size() % 4 != 0) {
        out += '=';
    }
    return out;
}

class AuthorizationTest : public ::testing::Test {
  protected:
    void StartWith(const char* realm, const std::string& credentials) {
        server.RequireCredentials(realm, credentials);
        ASSERT_NE(server.StartOnFreePort(), 0);
    }

    std::string Ask(const std::string& request) {
        const std::size_t before = server.Entries().size();
        std::string answer = Exchange(server.Port(), request).raw;
        EXPECT_TRUE(server.WaitForEntries(before + 1));
        return answer;
    }

    LogEntry LastEntry() {
        const auto entries = server.Entries();
        return entries.empty() ? LogEntry{} : entries.back();
    }

    RecordingServer server;
};

TEST_F(AuthorizationTest, ExactCredentialsReachTheRequestHook) {
    StartWith(kRealm, "user:pass");
    EXPECT_EQ(Ask(RequestWith("Host: a\r\nAuthorization: Basic dXNlcjpwYXNz\r\n")), NotFoundAnswer());
    EXPECT_EQ(Ask(RequestWith("Authorization: Basic dXNlcjpwYXNz\r\nAuthorization: Basic d3Jvbmc=\r\n")),
              NotFoundAnswer())
        << "the first of two headers counts";
    // What a proxy forwarding HTTP/2 sends: header names and the scheme word in lower case.
    EXPECT_EQ(Ask(RequestWith("authorization: basic dXNlcjpwYXNz\r\n")), NotFoundAnswer());
    EXPECT_EQ(Ask(RequestWith("AUTHORIZATION: BASIC dXNlcjpwYXNz\r\n")), NotFoundAnswer());
    const auto entries = server.Entries();
    ASSERT_EQ(entries.size(), 4u) << "an accepted request logs only what the request hook logs";
    EXPECT_EQ(entries[0].status, 404);
    EXPECT_EQ(entries[0].requestText, "/secret");
    EXPECT_EQ(server.HandledPaths().size(), 4u);
}

TEST_F(AuthorizationTest, AnythingElseGetsTheChallenge) {
    StartWith(kRealm, "user:pass");
    const std::string refused[] = {
        RequestWith(""),
        RequestWith("Authorization: Basic dXNlcjpwYXNz \r\n"),
        RequestWith("Authorization:  Basic dXNlcjpwYXNz\r\n"),
        RequestWith("Authorization: Bearer dXNlcjpwYXNz\r\n"),
        // The right value anywhere but in an Authorization header line is no credential.
        RequestWith("X-Note: Authorization: Basic dXNlcjpwYXNz\r\n"),
        RequestWith("X-Note: a\nAuthorization: Basic dXNlcjpwYXNz\r\n"),
        "GET /secret Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
        RequestWith("Authorization: Basic dXNlcjpwYXN\r\n"),
        RequestWith("Authorization: Basic dXNlcjpwYXNzdXNlcjpwYXNz\r\n"),
        RequestWith("Authorization: Basic d3Jvbmc=\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"),
        RequestWith("Authorization: Basic " + std::string(300, 'A') + "\r\n"),
    };
    for (const auto& request : refused) {
        EXPECT_EQ(Ask(request), UnauthorizedAnswer(kRealm)) << request;
        const LogEntry entry = LastEntry();
        EXPECT_EQ(entry.status, 401);
        EXPECT_EQ(entry.length, 107);
        EXPECT_EQ(entry.requestText, "/secret");
    }
    EXPECT_TRUE(server.HandledPaths().empty());
}

TEST_F(AuthorizationTest, BytesAbove0x7FAreComparedInTheFormBrowsersSend) {
    const std::string shiftJis = "\x83\x86\x81\x5b\x83\x55:\x83\x70\x83\x58";
    StartWith(kRealm, shiftJis);
    EXPECT_EQ(Ask(RequestWith("Authorization: Basic g4aBW4NVOoNwg1g=\r\n")), NotFoundAnswer());
}

TEST_F(AuthorizationTest, EmptyUserAndPasswordMatchTheColonAlone) {
    StartWith(kRealm, ":");
    EXPECT_EQ(Ask(RequestWith("Authorization: Basic Og==\r\n")), NotFoundAnswer());
    EXPECT_EQ(Ask(RequestWith("Authorization: Basic \r\n")), UnauthorizedAnswer(kRealm));
}

// A user name and a password of 99 bytes each, the most the settings hold, give 268 characters of Base64:
// the value is compared whole, however long.
TEST(AuthorizationLength, CredentialsOfTwoFullFieldsCanBePresented) {
    for (const std::size_t length : {147u, 148u, 199u}) {
        RecordingServer server;
        const std::string credentials = std::string(99, 'u') + ":" + std::string(length - 100, 'p');
        server.RequireCredentials(kRealm, credentials);
        ASSERT_NE(server.StartOnFreePort(), 0);
        const std::string encoded = Base64Of(credentials);
        EXPECT_EQ(Exchange(server.Port(), RequestWith("Authorization: Basic " + encoded + "\r\n")).raw,
                  NotFoundAnswer())
            << length;
        EXPECT_EQ(Exchange(server.Port(), RequestWith("Authorization: Basic " +
                                                      encoded.substr(0, encoded.size() - 4) + "\r\n"))
                      .raw,
                  UnauthorizedAnswer(kRealm))
            << "a value cut short is refused, " << length;
    }
}

TEST(AuthorizationRealm, NullRealmLeavesTheChallengeLineOutAndEmptyRealmKeepsIt) {
    for (const char* realm : {static_cast<const char*>(nullptr), ""}) {
        RecordingServer server;
        server.RequireCredentials(realm, "user:pass");
        ASSERT_NE(server.StartOnFreePort(), 0);
        EXPECT_EQ(Exchange(server.Port(), RequestWith("")).raw, UnauthorizedAnswer(realm));
    }
}

}  // namespace
