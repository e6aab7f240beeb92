-- A small business database in the shape of the sample statements: customers, articles and orders.
-- scripts/run builds build/sample/kalmora.db from it and serves it as the ODBC data source "duvelin".
CREATE TABLE Kunden (
  KundenNr INTEGER PRIMARY KEY,
  Firma TEXT NOT NULL,
  Ansprechpartner TEXT,
  Strasse TEXT,
  PLZ TEXT,
  Ort TEXT,
  Telefon TEXT,
  EMail TEXT
);
INSERT INTO Kunden VALUES
  (10001, 'Bäckerei Sonnenkorn', 'Helga Brandt', 'Mühlenweg 4', '48143', 'Münster', '0251 4711', 'info@sonnenkorn.example'),
  (10002, 'Elektro Kaiser & Sohn', 'Jörg Kaiser', 'Industriestraße 17', '44137', 'Dortmund', '0231 98765', NULL),
  (10003, 'Gärtnerei Lindenhof', 'Petra Vogt', 'Am Lindenhof 2', '33602', 'Bielefeld', NULL, 'lindenhof@beispiel.example'),
  (10004, 'Schreinerei Holzwurm', 'Anton Weiß', 'Sägewerkstraße 9', '59065', 'Hamm', '02381 555', 'anton@holzwurm.example');

CREATE TABLE Artikel (
  ArtikelNr TEXT PRIMARY KEY,
  Bezeichnung TEXT NOT NULL,
  Einheit TEXT,
  Preis REAL,
  Bestand INTEGER
);
INSERT INTO Artikel VALUES
  ('A-100', 'Kaffee Hausmischung 1 kg', 'Beutel', 14.9, 120),
  ('A-200', 'Büroklammern, 100 Stück', 'Packung', 1.25, 800),
  ('A-300', 'Druckerpapier A4, 500 Blatt', 'Paket', 4.5, 0),
  ('A-400', 'Schreibtischlampe "Luna"', 'Stück', 39.95, 7),
  ('A-500', 'Kugelschreiber blau', 'Stück', 0.89, 250);

CREATE TABLE Auftraege (
  AuftragNr INTEGER PRIMARY KEY,
  KundenNr INTEGER NOT NULL REFERENCES Kunden (KundenNr),
  Datum TEXT NOT NULL,
  Betrag REAL,
  Bemerkung TEXT
);
INSERT INTO Auftraege VALUES
  (5001, 10001, '2024-03-04', 298.0, 'Lieferung bis Freitag'),
  (5002, 10003, '2024-03-11', 18.75, NULL),
  (5003, 10001, '2024-04-02', 1490.0, 'Rechnung an Filiale' || char(13, 10) || 'Hafenstraße 1'),
  (5004, 10004, '2024-04-15', 79.9, '');
