/*
 * Turns source sales documents into CRM invoice terms: a SQL condition picking closed sales
 * documents, document kind and correction-mark tests, payment forms by number, and payment keys
 * and numbers.
 */
#include "stages/invoice_rules.h"

#include <cstdlib>

#include "platform/text.h"
#include "stages/join_non_empty.h"

namespace zv {

// Example: with first "WHERE " the lines are "WHERE H_TYP IN (1, 2, 26)", "  AND H_OTWARTA = 0"
// and the mark test.
std::vector<std::string> ClosedSalesDocuments(std::string_view first) {
  return {std::string(first) + "H_TYP IN (1, 2, 26)", "  AND H_OTWARTA = 0",
          "  AND (H_TYP <> 1 OR ISNULL(H_X, '') <> '#') "};
}

const std::array<std::string_view, 10> PaymentFormNames = {
    "", "Gotówka", "Czek", "Przelew", "Kredyt", "Inne", "Karta", "Kompensata", "Przedpłata", "Pobranie",
};

namespace {
constexpr int kOtherPaymentForm = 5;
constexpr std::string_view kCorrectionMark = "\u02D9";
}  // namespace

int InvoiceDocumentKind(int type, std::string_view mark) {
  if (type == 2 && text::Trim(mark) == "#") return 3;
  if (type == 26) return 2;
  return type;
}

// The trimmed mark is compared byte for byte, so it must be in the same encoding as the literal.
bool IsCorrectionMark(std::string_view mark) { return text::Trim(mark) == kCorrectionMark; }

PaymentForm PaymentFormOf(int number) {
  // Example: 12 or -1 gives {5, no name}, while 5 itself gives {5, "Inne"}.
  if (number < 0 || number >= static_cast<int>(PaymentFormNames.size())) return {kOtherPaymentForm, {}};
  return {number, PaymentFormNames[static_cast<std::size_t>(number)]};
}

std::string TwoLineName(std::string_view first, std::string_view second) {
  return text::ReplaceAll(JoinNonEmpty(text::Trim(first), text::Trim(second), " "), "\r\n", " ");
}

std::string PaymentKey(int document, int line) { return std::to_string(document) + "/" + std::to_string(line); }

// Example: line -101 gives abs(-1) = 1; line -103 gives payment 3.
int PaymentNumber(int line) { return std::abs(line + 100); }

}  // namespace zv
