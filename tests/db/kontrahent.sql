/* SP_IMPORTUJKONTRAHENTA: added, unchanged, updated only as the update options
   allow, matching modes, and every rejection. Option words as the configuration
   holds them: OPCJEIMPORTU bits 8 NIP/short name (256), 9 NIP (512), 10 short
   name (1024), 11 name (2048), 13 no adding (8192); OPCJEAKTUALIZACJI bits 0 all
   data (1), 1 phones and addresses (2), 2 credit limit (4), 12 NIP/REGON (4096). */

/* New, then the same row again: unchanged, found through the key map. */
SELECT * FROM T_KONTRAHENT('ACME', 'ACME SP. Z O.O.', '123-456-32-18', '111', 'Kraków', 0, 0);
SELECT * FROM T_KONTRAHENT('ACME', 'ACME SP. Z O.O.', '123-456-32-18', '111', 'Kraków', 0, 0);
SELECT IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK FROM IMPEKSP;

/* A new phone without an update option changes nothing; with the phones and
   addresses option it is written; sent again it is unchanged. */
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SP. Z O.O.', '123-456-32-18', '222', 'Kraków', 0, 0);
SELECT TELEFON1 FROM KONTRAHENT WHERE ID = 1;
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SP. Z O.O.', '123-456-32-18', '222', 'Kraków', 0, 2);
SELECT TELEFON1 FROM KONTRAHENT WHERE ID = 1;
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SP. Z O.O.', '123-456-32-18', '222', 'Kraków', 0, 2);

/* A new name needs the all-data option; the NIP needs all data or NIP/REGON. */
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SPÓŁKA', '123-456-32-18', '222', 'Kraków', 0, 2);
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SPÓŁKA', '123-456-32-18', '222', 'Kraków', 0, 1);
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SPÓŁKA', '1234563219', '222', 'Kraków', 0, 2);
SELECT OAKCJA FROM T_KONTRAHENT('ACME', 'ACME SPÓŁKA', '1234563219', '222', 'Kraków', 0, 4096);
SELECT PELNANAZWA, NIP, NIPCYFRY FROM KONTRAHENT WHERE ID = 1;

/* Contractors that the CRM already had, with no key-map row. */
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (101, 'BETA-CRM', 'BETA', '987 654 32 10');
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (102, 'G1', 'GAMMA 1', '555-555-55-55');
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (103, 'G2', 'GAMMA 2', '5555555555');
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (104, 'DELTA', 'DELTA', '');
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (105, 'ŻÓŁW', 'Żółw Zielony', '');
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (106, 'G3', 'GAMMA 3', '777');
INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (107, 'G4', 'GAMMA 4', '777');
COMMIT;

/* By NIP, written with other separators: found (3), unchanged without options,
   and tied to this source key from now on. */
SELECT * FROM T_KONTRAHENT('BETA', 'BETA NOWA', '987-654-32-10', '', 'Gdańsk', 512, 0);
SELECT IDLICZ, IDOUT FROM IMPEKSP WHERE IDOUT = 'BETA';
SELECT * FROM T_KONTRAHENT('BETA', 'BETA NOWA', '', '', 'Gdańsk', 0, 0);

/* NIP matching two contractors: too many matches, nothing written. */
SELECT * FROM T_KONTRAHENT('GAMMA', 'GAMMA', '555 555 55 55', '', '', 512, 0);
SELECT COUNT(*) AS KLUCZY FROM IMPEKSP WHERE IDOUT = 'GAMMA';

/* The first mode that finds exactly one wins: NIP with short name before NIP. */
SELECT * FROM T_KONTRAHENT('G4', 'GAMMA', '777', '', '', 768, 0);

/* A short name that another contractor bears: taken, unless short-name
   matching finds that contractor. */
SELECT * FROM T_KONTRAHENT('DELTA', 'DELTA', '', '', '', 0, 0);
SELECT * FROM T_KONTRAHENT('delta', 'DELTA', '', '', '', 0, 0);
SELECT * FROM T_KONTRAHENT('DELTA', 'DELTA', '', '', '', 1024, 0);

/* By name, Polish letters compared without regard to case. */
SELECT * FROM T_KONTRAHENT('ZOLW', 'ŻÓŁW ZIELONY', '', '', '', 2048, 0);

/* Not found while adding is forbidden. */
SELECT * FROM T_KONTRAHENT('EPSILON', 'EPSILON', '', '', '', 8192, 0);
SELECT COUNT(*) AS DODANYCH FROM KONTRAHENT WHERE SKROTNAZWY = 'EPSILON';
/* Adding forbidden: a contractor tied to its key is still found. */
SELECT * FROM T_KONTRAHENT('DELTA', 'DELTA', '', '', '', 8192 + 1024, 0);

/* A contractor deleted in the CRM is not found through its key: a new one is
   added and the key is tied to it. */
UPDATE KONTRAHENT SET USUNIETY = 1 WHERE ID = 1;
SELECT * FROM T_KONTRAHENT('ACME', 'ACME SPÓŁKA', '1234563219', '222', 'Kraków', 0, 0);
SELECT IDLICZ FROM IMPEKSP WHERE IDOUT = 'ACME';
COMMIT;

/* TEST_AKCJE: the work is done as usual, the answer is the row's code; other
   keys and the other procedure answer their own. */
INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTUJKONTRAHENTA', 'NOWY', 256);
INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTKONTAKTY', 'NOWY', -1);
SELECT * FROM T_KONTRAHENT('NOWY', 'NOWY', '', '', '', 0, 0);
SELECT COUNT(*) AS DODANYCH FROM KONTRAHENT WHERE SKROTNAZWY = 'NOWY';
SELECT * FROM T_KONTRAHENT('ACME', 'ACME SPÓŁKA', '1234563219', '222', 'Kraków', 0, 0);
COMMIT;
