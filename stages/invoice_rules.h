#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// How a sales document of the source becomes an invoice of the CRM: its kind,
// its correction mark, its payment form, and the keys of its payments.
namespace zv {

// The source's closed sales documents (invoices, bills, receipts) as the lines
// of a condition on TRANHEAD, without the invoices marked "#". A document with
// no mark at all (NULL) is kept: compared as it is, NULL would leave it out.
// The first line begins with `first`: "WHERE " to open a WHERE clause, "  AND "
// to go on after another condition.
std::vector<std::string> ClosedSalesDocuments(std::string_view first);

// The invoice kind the CRM knows a source document type by: type 2 marked "#"
// is a marked invoice (3), a receipt (26) is 2, any other type stays.
int InvoiceDocumentKind(int type, std::string_view mark);

// A document correcting another one carries character 255 of the source's
// code page (U+02D9, the dot above) as its mark.
bool IsCorrectionMark(std::string_view mark);

// The payment forms by their source number 0..9; 0 has no name.
extern const std::array<std::string_view, 10> PaymentFormNames;

struct PaymentForm {
  int number = 0;
  std::string_view name;
};
// The forms 0..9 as they are; any other number is "other" (5) without a name.
PaymentForm PaymentFormOf(int number);

// A name of two source lines: both trimmed, joined by a space when both are
// there, every CR LF inside made a space.
std::string TwoLineName(std::string_view first, std::string_view second);

// A payment is a line below -100 of its document: "1200/-101" for line -101
// of document 1200, which is payment 1 of it.
std::string PaymentKey(int document, int line);
int PaymentNumber(int line);

}  // namespace zv
