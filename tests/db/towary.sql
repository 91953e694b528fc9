/* SP_IMPORTUJTOWAR and SP_ARCHIWUM_TOWAR. Prices always follow the source; other
   data only with OPCJEAKTUALIZACJI bit 16 (65536). */
SELECT * FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10', 12.5, 0);
SELECT * FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10', 12.5, 0);
SELECT IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK FROM IMPEKSP;

/* A new price is always written; a new name only with all data. */
SELECT OAKCJA FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10', 13, 0);
SELECT OAKCJA FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10 mm', 13, 0);
SELECT OAKCJA FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10 mm', 13, 65536);
SELECT OAKCJA FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10 mm', 13, 65536);
SELECT SKROTNAZWY, NAZWA, CENA0, VAT, JM, ARC FROM TOWARY WHERE ID = 1;

/* Keys compare as the database compares texts: trailing blanks do not count,
   letter case does. Another source code with the same catalogue index is
   rejected with the id of the product that holds the index. */
SELECT * FROM T_TOWAR('KLUCZ 10  ', 'Klucz płaski 10 mm', 13, 0);
SELECT * FROM T_TOWAR('klucz 10', 'Inny klucz', 1, 0);
SELECT COUNT(*) AS TOWAROW FROM TOWARY;
/* What the importer asks about the holder of the index. */
SELECT MIN(I.IDOUT) IDOUT, COUNT(*)
FROM ImpEksp I
WHERE IdTabeli = 42
  AND IdLicz = 1
  AND IdSystemOut = 7
  AND IDTABELIOUT = 42
  AND WERSJAZRODLA = 1
  AND NUMERDOK = 'KLUCZ 10';

/* A product the CRM had under that index with no key of this source is taken
   over: found, its prices brought up to date. */
INSERT INTO TOWARY (ID, SKROTNAZWY, NAZWA, CENA0) VALUES (50, 'MLOTEK', 'Młotek', 20);
COMMIT;
SELECT * FROM T_TOWAR('MLOTEK', 'Młotek', 20, 0);
SELECT * FROM T_TOWAR('MLOTEK', 'Młotek', 20, 0);

/* Archiving; the importer's list of live imported goods no longer shows it, and
   the next import of its source code brings it back. */
EXECUTE PROCEDURE SP_ARCHIWUM_TOWAR 1;
SELECT ARC FROM TOWARY WHERE ID = 1;
 SELECT T.ID, IE.IDOUT
 FROM TOWARY T
 INNER JOIN IMPEKSP IE ON (T.ID = IE.IDLICZ)
 WHERE IE.IDTABELI = 42 AND IE.IDTABELIOUT = 42
   AND IE.IDSYSTEMOUT = 7
   AND IE.WERSJAZRODLA = 1
   AND T.USUNIETY = 0 AND T.ARC = 0
   AND NOT EXISTS (SELECT * FROM IMPEKSP IE2 WHERE T.ID = IE2.IDLICZ AND IE2.IDTABELI = 42 AND IE2.IDTABELIOUT = 42 AND (IE2.IDSYSTEMOUT <> 7 OR IE2.WERSJAZRODLA <> 1) );
SELECT * FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10 mm', 13, 0);
SELECT ARC FROM TOWARY WHERE ID = 1;

/* A product also tied to another source system is not this importer's alone. */
INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK)
  VALUES (42, 50, 'M-1', 3, 42, 1, 'M-1');
 SELECT T.ID, IE.IDOUT
 FROM TOWARY T
 INNER JOIN IMPEKSP IE ON (T.ID = IE.IDLICZ)
 WHERE IE.IDTABELI = 42 AND IE.IDTABELIOUT = 42
   AND IE.IDSYSTEMOUT = 7
   AND IE.WERSJAZRODLA = 1
   AND T.USUNIETY = 0 AND T.ARC = 0
   AND NOT EXISTS (SELECT * FROM IMPEKSP IE2 WHERE T.ID = IE2.IDLICZ AND IE2.IDTABELI = 42 AND IE2.IDTABELIOUT = 42 AND (IE2.IDSYSTEMOUT <> 7 OR IE2.WERSJAZRODLA <> 1) );
COMMIT;

/* A forced answer for one source key: that row's action and id, nothing
   written; or a failure with the row's text. */
INSERT INTO TEST_TOWAR (IDTOWARZEW, OAKCJA, OIDTOWAR) VALUES ('WYMUSZONY', 258, 77);
INSERT INTO TEST_TOWAR (IDTOWARZEW, RAISE_ERROR, OMESSAGE) VALUES ('ZEPSUTY', 1, 'Towar nie do zapisu');
COMMIT;
SELECT * FROM T_TOWAR('WYMUSZONY', 'Wymuszony', 1, 0);
SELECT COUNT(*) AS WYMUSZONYCH FROM IMPEKSP WHERE IDOUT = 'WYMUSZONY';
SELECT * FROM T_TOWAR('ZEPSUTY', 'Zepsuty', 1, 0);
SELECT COUNT(*) AS TOWAROW FROM TOWARY;
