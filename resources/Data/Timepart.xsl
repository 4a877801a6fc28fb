<?xml version="1.0" encoding="UTF-8"?>
<!-- Turns a timewise score (measures holding parts) into a partwise one
     (parts holding measures). Everything before the first measure is copied
     as it stands; each part of the part list gathers its measures in order. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" indent="yes"/>

  <xsl:template match="/score-timewise">
    <score-partwise>
      <xsl:copy-of select="@*"/>
      <xsl:copy-of select="*[not(self::measure)]"/>
      <xsl:for-each select="part-list/score-part">
        <xsl:variable name="id" select="@id"/>
        <part id="{$id}">
          <xsl:for-each select="/score-timewise/measure">
            <measure>
              <xsl:copy-of select="@*"/>
              <xsl:copy-of select="part[@id = $id]/@*[name() != 'id']"/>
              <xsl:copy-of select="part[@id = $id]/node()"/>
            </measure>
          </xsl:for-each>
        </part>
      </xsl:for-each>
    </score-partwise>
  </xsl:template>
</xsl:stylesheet>
