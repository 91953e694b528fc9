/* Warehouse documents: SP_IMPORTUJMAGHEAD, SP_IMPORTUJMAGDETAIL and
   SP_USUN_MAGDETAIL. Warehouse 1 is the one every fresh database has. */
SELECT OID FROM T_KONTRAHENT('ACME', 'ACME', '', '', 'Kraków', 0, 0);
SELECT OID FROM T_TOWAR('KLUCZ 10', 'Klucz płaski 10', 12.5, 0);
INSERT INTO SLOWNIK (ID, IDTYPU, NAZWA) VALUES (2, 18, 'MAGAZYN STARY');
UPDATE SLOWNIK SET USUNIETY = 1 WHERE ID = 2;
INSERT INTO SLOWNIK (ID, IDTYPU, NAZWA) VALUES (3, 7, 'NIE MAGAZYN');
COMMIT;

/* The default warehouse as the importer looks it up. */
select first 1 id from SLOWNIK
where NAZWA='MAGAZYN GŁÓWNY'
and IDTYPU = 18 and usuniety=0;

/* Headers: new, unchanged, updated; the contractor by id or by source key, or none. */
SELECT * FROM T_MAGHEAD('500', 1, '', 1, 5, '7/2026/WZ', 100, '2026-03-10');
SELECT * FROM T_MAGHEAD('500', 1, '', 1, 5, '7/2026/WZ', 100, '2026-03-10');
SELECT * FROM T_MAGHEAD('500', 1, '', 1, 5, '7/2026/WZ', 120, '2026-03-10');
SELECT * FROM T_MAGHEAD('501', -1, 'ACME', 1, 2, '8/2026/PZ', 10, '2026-03-11');
SELECT * FROM T_MAGHEAD('502', -1, 'NIEZNANY', 1, 0, '9/2026/MM', 10, '2026-03-12');
SELECT ID, IDTYPU, IDKONTRAHENTA, IDMAGAZYNU, NUMER_STR, NETTO FROM MAGHEAD ORDER BY ID;

/* A document the CRM had under the same number, kind and warehouse, with no key
   of this source: taken over (3), and from then on found by its key. */
INSERT INTO MAGHEAD (ID, IDTYPU, IDMAGAZYNU, NUMER_STR, DATA) VALUES (40, 5, 1, '10/2026/WZ', '2026-03-01');
COMMIT;
SELECT * FROM T_MAGHEAD('503', 1, '', 1, 5, '10/2026/WZ', 30, '2026-03-13');
SELECT * FROM T_MAGHEAD('503', 1, '', 1, 5, '10/2026/WZ', 30, '2026-03-13');

/* Refused: no warehouse, a deleted warehouse, a dictionary entry that is no
   warehouse, a kind the CRM does not handle. */
SELECT * FROM T_MAGHEAD('504', 1, '', -1, 5, '11/2026/WZ', 30, '2026-03-13');
SELECT * FROM T_MAGHEAD('504', 1, '', 2, 5, '11/2026/WZ', 30, '2026-03-13');
SELECT * FROM T_MAGHEAD('504', 1, '', 3, 5, '11/2026/WZ', 30, '2026-03-13');
SELECT * FROM T_MAGHEAD('504', 1, '', 1, 1, '11/2026/WZ', 30, '2026-03-13');

/* Items: new, unchanged, updated; document missing; product missing (skipped);
   product through its source key. */
SELECT * FROM T_MAGDETAIL(1, '500_1', 1, 1, 'KLUCZ 10', 2, 10);
SELECT * FROM T_MAGDETAIL(1, '500_1', 1, 1, 'KLUCZ 10', 2, 10);
SELECT * FROM T_MAGDETAIL(1, '500_1', 1, 1, 'KLUCZ 10', 4, 10);
SELECT * FROM T_MAGDETAIL(-1, '999_1', 1, 1, 'KLUCZ 10', 4, 10);
SELECT * FROM T_MAGDETAIL(1, '500_2', 2, -1, 'NIEMA', 1, 10);
SELECT * FROM T_MAGDETAIL(1, '500_2', 2, -1, 'KLUCZ 10', 1, 10);
SELECT IDHEAD, LP, IDTOWARU, JM, ILOSC, CENANETTO, WARTOSCNETTO FROM MAGDETAIL WHERE ID = 1;
SELECT IDTABELI, IDLICZ, IDOUT, IDTABELIOUT FROM IMPEKSP WHERE IDTABELI IN (79, 80) ORDER BY ID;

/* What the importer lists as live imported items from 1 March 2026. */
 SELECT MD.ID, IE.IDOUT
 FROM MAGDETAIL MD
 LEFT JOIN MAGHEAD MH ON MH.ID=MD.IDHEAD
 INNER JOIN IMPEKSP IE ON (MD.ID = IE.IDLICZ)
 WHERE IE.IDTABELI = 80 AND IE.IDTABELIOUT = 80
   AND IE.IDSYSTEMOUT = 7
   AND IE.WERSJAZRODLA = 1
   AND MD.USUNIETY = 0 AND MH.USUNIETY = 0
   AND MH.DATA >= '2026-03-01'
   AND NOT EXISTS (SELECT * FROM IMPEKSP IE2 WHERE MD.ID = IE2.IDLICZ AND IE2.IDTABELI = 80 AND IE2.IDTABELIOUT = 80 AND (IE2.IDSYSTEMOUT <> 7 OR IE2.WERSJAZRODLA <> 1) )
 ORDER BY MD.ID;

/* Removing an item: gone from that list; its source key then brings a new one. */
EXECUTE PROCEDURE SP_USUN_MAGDETAIL 1;
SELECT USUNIETY FROM MAGDETAIL WHERE ID = 1;
SELECT COUNT(*) AS KLUCZY FROM IMPEKSP WHERE IDTABELI = 80 AND IDLICZ = 1;
SELECT * FROM T_MAGDETAIL(1, '500_1', 1, 1, 'KLUCZ 10', 4, 10);
COMMIT;
