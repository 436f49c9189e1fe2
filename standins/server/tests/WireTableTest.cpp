// The server's request rows (named fields) and the client codec's rows (kind digits) are kept
// apart; this compares them id by id, field by field, so that neither drifts from the other.
#include "WireProtocol.h"

#include "QsaVaneMessage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>

namespace {

// The server's "name:kind" row in the client's notation, without the closing '9'. A fixed run
// such as "f6" is that many scalars of its kind.
std::string AsKindDigits(const char* row) {
    static const std::string kinds = "ifdtbqIFD"; // index = client kind digit
    std::istringstream in(row);
    std::string field, digits;
    while (in >> field) {
        const auto colon = field.find(':');
        if (colon == std::string::npos || colon + 1 >= field.size()) return "?" + field;
        const auto kind = kinds.find(field[colon + 1]);
        if (kind == std::string::npos) return "?" + field;
        const std::string runText = field.substr(colon + 2);
        int run = 1;
        if (!runText.empty()) {
            for (char c : runText)
                if (!std::isdigit(static_cast<unsigned char>(c))) return "?" + field;
            run = std::stoi(runText);
        }
        digits.append(size_t(run), char('0' + kind));
    }
    return digits;
}

TEST(WireTables, ClientAndServerRequestRowsAgree) {
    for (int id = 0; id <= QsaMessage::kMaxId; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        const char* client = QsaRequestRow(id);
        const char* server = vkserver::RequestRow(id);
        ASSERT_EQ(client == nullptr, server == nullptr);
        if (!client) continue;
        EXPECT_EQ(AsKindDigits(server) + "9", client);
        EXPECT_EQ(vkserver::IsOneWay(id), QsaIsOneWay(id));
    }
}

TEST(WireTables, ServerNotationReadsAsKindDigits) {
    EXPECT_EQ(AsKindDigits(""), "");
    EXPECT_EQ(AsKindDigits("head:i pose:f6"), "0111111");
    EXPECT_EQ(AsKindDigits("zero:i desc:i6 name:t loop:q reals:D"), "0000000358");
    EXPECT_EQ(AsKindDigits("bad:z"), "?bad:z");
}

} // namespace
