#pragma once

// The fields of a catalogue of items, as a stock-take reads it and an import writes it: the
// barcode number (text, the key), the name, the expected quantity, and optionally the location
// and the unit price.
namespace barcodes
{

inline constexpr auto catalogueBarcodeField = "Barcode number";
inline constexpr auto catalogueNameField = "Name";
inline constexpr auto catalogueExpectedField = "Expected";
inline constexpr auto catalogueLocationField = "Location";
inline constexpr auto cataloguePriceField = "Price";

// In that order.
inline constexpr const char* catalogueFields[] = {catalogueBarcodeField, catalogueNameField, catalogueExpectedField,
                                                  catalogueLocationField, cataloguePriceField};

} // namespace barcodes
