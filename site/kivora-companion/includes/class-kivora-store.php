<?php
/**
 * The plugin's two tables:
 *   kivora_speech  one row per (segment hash, post): the texts the reader's
 *                  radio may ask to hear;
 *   kivora_marks   one row per (post, reader, kind): when a reader's view or
 *                  share last counted, and each reader's current reaction.
 * Rows are fixed-width and small (a reader is 8 bytes of a keyed hash), so
 * millions of readers stay cheap to keep and to look up by primary key.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Store {

	const VERSION = '1';
	const OPTION  = 'kivora_db_version';

	const MARK_VIEW     = 1;
	const MARK_SHARE    = 2;
	const MARK_REACTION = 3;

	const PRUNE_HOOK = 'kivora_marks_prune';

	public static function init() {
		add_action( 'wp_loaded', array( __CLASS__, 'upgrade' ) );
		add_action( self::PRUNE_HOOK, array( __CLASS__, 'prune' ) );
		add_action(
			'init',
			function () {
				if ( ! wp_next_scheduled( self::PRUNE_HOOK ) ) {
					wp_schedule_event( time() + HOUR_IN_SECONDS, 'hourly', self::PRUNE_HOOK );
				}
			}
		);
	}

	/** Views and shares older than the counting window are forgotten; reactions stay. */
	public static function prune() {
		global $wpdb;
		$table = self::marks_table();
		$since = time() - Kivora_Settings::get( 'count_window' );
		do {
			$gone = $wpdb->query( $wpdb->prepare( "DELETE FROM $table WHERE kind IN (%d, %d) AND at < %d LIMIT 5000", self::MARK_VIEW, self::MARK_SHARE, $since ) );
		} while ( $gone >= 5000 );
	}

	public static function speech_table() {
		global $wpdb;
		return $wpdb->prefix . 'kivora_speech';
	}

	public static function marks_table() {
		global $wpdb;
		return $wpdb->prefix . 'kivora_marks';
	}

	/** Creates the tables when missing; runs on activation and after an update of the plugin. */
	public static function install() {
		global $wpdb;
		$charset = $wpdb->get_charset_collate();
		$wpdb->query(
			'CREATE TABLE IF NOT EXISTS ' . self::speech_table() . " (
				hash BINARY(20) NOT NULL,
				post_id BIGINT UNSIGNED NOT NULL,
				PRIMARY KEY (hash, post_id),
				KEY post_id (post_id)
			) $charset"
		);
		$wpdb->query(
			'CREATE TABLE IF NOT EXISTS ' . self::marks_table() . " (
				post_id BIGINT UNSIGNED NOT NULL,
				reader BINARY(8) NOT NULL,
				kind TINYINT UNSIGNED NOT NULL,
				value TINYINT UNSIGNED NOT NULL DEFAULT 0,
				at INT UNSIGNED NOT NULL,
				PRIMARY KEY (post_id, reader, kind),
				KEY kind_at (kind, at)
			) $charset"
		);
		update_option( self::OPTION, self::VERSION, true );
	}

	public static function upgrade() {
		if ( self::VERSION === get_option( self::OPTION ) ) {
			return;
		}
		self::install();
		Kivora_Segments::schedule_backfill();
	}

	/**
	 * The reader as 16 hex digits (8 bytes once stored): a keyed hash of the id the app sent in the
	 * X-Kivora-Reader header, or of the address when it sent none (a script,
	 * an older app), so the raw id is never stored.
	 */
	public static function reader() {
		$id = isset( $_SERVER['HTTP_X_KIVORA_READER'] ) ? (string) $_SERVER['HTTP_X_KIVORA_READER'] : '';
		if ( ! preg_match( '/^[A-Za-z0-9_-]{16,64}$/', $id ) ) {
			$id = 'address:' . Kivora_Throttle::address();
		}
		return substr( hash_hmac( 'sha256', $id, wp_salt( 'nonce' ) ), 0, 16 );
	}
}
