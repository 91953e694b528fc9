-- FPP CS source tables as the SQL Server stand-in serves them (SQLite DDL).
--
-- The declared type of every column is its SQL Server type; the stand-in reads it
-- back from the database file to describe result columns to the client:
--   int                 32-bit integer (ids, counters, day numbers, flags)
--   float               8-byte floating point (quantities, prices, rates)
--   money               fixed point with 4 decimals (stored as REAL, sent as money)
--   varchar(n)          text of at most n characters, code page 1250 on the wire,
--                       compared as Polish_CI_AS (case-insensitive, accent-sensitive,
--                       trailing spaces ignored); stored as UTF-8
--   nvarchar(n)         as varchar(n), sent as UTF-16
--   char(n)             fixed length text, padded with spaces when sent
--   datetime            day count from 1900-01-01 with the time as the fraction (REAL)
--   smallint, tinyint, bigint, bit, real  also understood
-- Dates of the documents are integer day numbers: day 36163 is 1 January 1900.
-- Texts are stored without padding; NULL is allowed everywhere except in keys.
-- No custom collation is declared here, so any SQLite client can create and fill
-- a database from this file.

CREATE TABLE grupy (
  G_KOD        varchar(10) NOT NULL PRIMARY KEY,
  G_NAZWA      varchar(40)
);

CREATE TABLE MATERIA (
  M_KOD        varchar(20) NOT NULL PRIMARY KEY,
  M_GRUPA      varchar(10),
  M_NAZWA      varchar(60),
  M_CERTYFIKAT varchar(30),
  M_JM         varchar(10),
  M_STAN       float,
  M_STANMIN    float,
  M_STANMAX    float,
  M_CENA_D     float,       -- gross selling price
  M_CENAZF     float,       -- purchase price
  M_CENAS1     float,
  M_CENAS2     float,
  M_CENAS3     float,
  M_PO         varchar(5),  -- VAT rate text: '23', '8', '7,5', 'zw'
  M_PO2        varchar(5),
  M_FLAG1      int,
  M_SWW        varchar(20)
);

CREATE TABLE KONTRAH (
  K_KOD         varchar(20) NOT NULL PRIMARY KEY,
  K_GRUPA       varchar(10),
  K_NAZWA1      varchar(60),
  K_NAZWA2      varchar(60),
  K_ADRES1      varchar(60),
  K_ADRES2      varchar(60),
  K_KODPOCZTOWY varchar(10),
  K_MIASTO      varchar(40),
  K_TEL         varchar(30),
  K_FAX         varchar(30),
  K_TYTUL       varchar(20),
  K_OSOBA       varchar(60),
  K_UPUST       float,
  K_LIMIT       float,
  K_PRZELEW     int,          -- payment term in days
  K_KREDYT      float,
  K_CENY        varchar(5),   -- price group: 'I', 'II', 'III'
  K_NIP         varchar(20)
);

-- Document headers: trade documents have H_TYP 1, 2 or 26, warehouse documents
-- 5, 6 or 12. H_X '#' marks a receipt-like document, the character U+02D9
-- (byte 255 in code page 1250) a correction of H_NZWROT/H_RZWROT/H_SZWROT.
CREATE TABLE TRANHEAD (
  H_ID           int NOT NULL PRIMARY KEY,
  H_TYP          int,
  H_ROK          int,
  H_NUMER        int,
  H_SERIA        varchar(10),
  H_X            varchar(1),
  H_DOKUMENT     varchar(30),
  H_DATA         int,          -- day number
  H_KON          varchar(20),  -- buyer: KONTRAH.K_KOD, '~DETAL' or empty
  H_K_NAZWA1     varchar(60),
  H_K_NAZWA2     varchar(60),
  H_K_ADRES1     varchar(60),
  H_K_KODP       varchar(10),
  H_K_MIASTO     varchar(40),
  H_ZEZWOLENIE   varchar(30),
  H_WAL_EXP      varchar(3),
  H_KURS_EXP     float,
  H_FX1          float,
  H_FX2          float,
  H_NIP          varchar(20),
  H_ODB          varchar(20),  -- receiver: KONTRAH.K_KOD or empty
  H_O_NAZWA1     varchar(60),
  H_O_NAZWA2     varchar(60),
  H_O_ADRES1     varchar(60),
  H_O_KODP       varchar(10),
  H_O_MIASTO     varchar(40),
  H_O_ADRES2     varchar(60),
  H_OPIS         varchar(250),
  H_TOTAL        money,
  H_RABAT        money,
  H_VAT_R        money,
  H_RABATO       varchar(60),
  H_NARZUT       money,
  H_VAT_N        money,
  H_NARZUTO      varchar(60),
  H_VAT          money,
  H_ZAOKRAGLENIE money,
  H_TERMIN       int,          -- day number
  H_ROZLICZONO   float,
  H_PLATNOSC     int,          -- payment form 0..9
  H_SUMAWPLAT    float,
  H_ROZNICE      float,
  H_NZWROT       int,
  H_RZWROT       int,
  H_SZWROT       varchar(10),
  H_KP           varchar(20),
  H_OTWARTA      int,          -- 0 = closed document
  H_USER         varchar(30),
  H_FLAG1        int,
  H_TAG          int,
  H_DEK_ID       int,
  H_DEK_KOD      varchar(20),
  H_Y            int,
  H_Z            int
);

-- Document items (E_LP > 0) and payments (E_LP < -100, amount in E_CENAT,
-- payment form in E_RECEPTURA).
CREATE TABLE TRANELEM (
  E_ID        int NOT NULL,
  E_LP        int NOT NULL,
  E_DATA      int,           -- day number
  E_TYP       int,
  E_KON       varchar(20),
  E_KOD       varchar(20),   -- MATERIA.M_KOD
  E_NAZWA     varchar(60),
  E_CECHA     varchar(250),
  E_ILE       float,
  E_JM        varchar(10),
  E_OP        varchar(10),
  E_JM2       varchar(10),
  E_CENAZ     float,
  E_CENA0     float,
  E_CENAW     float,
  E_CENAT     float,
  E_CENAF     float,
  E_WAL       varchar(3),
  E_GR        varchar(10),
  E_POKWOTA   float,
  E_PODATEK   varchar(5),    -- VAT rate text: '23', 'zw'
  E_RECEPTURA int,
  PRIMARY KEY (E_ID, E_LP)
);

-- Long item names, in nine pieces, for some items of trade documents.
CREATE TABLE FAKTELEM (
  F_ID  int NOT NULL,
  F_LP  int NOT NULL,
  F_L1  varchar(60),
  F_L2  varchar(60),
  F_L3  varchar(60),
  F_L4  varchar(60),
  F_L5  varchar(60),
  F_L6  varchar(60),
  F_L7  varchar(60),
  F_L8  varchar(60),
  F_L9  varchar(60),
  PRIMARY KEY (F_ID, F_LP)
);
