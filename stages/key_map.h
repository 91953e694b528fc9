#pragma once

// How the CRM's key map knows what this importer wrote: the source system's
// number and the table codes, the same on the CRM side and the source side.
namespace zv::key_map {

inline constexpr int kSourceSystem = 7;

inline constexpr int kInvoiceItem = 3;
inline constexpr int kInvoiceHeader = 4;
inline constexpr int kInvoicePayment = 5;
inline constexpr int kContact = 24;
inline constexpr int kContractor = 25;
inline constexpr int kProduct = 42;
inline constexpr int kWarehouseDoc = 79;
inline constexpr int kWarehouseItem = 80;

}  // namespace zv::key_map
