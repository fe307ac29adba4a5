<?php
/**
 * The site owner's settings for the plugin. Each is read, in order, from a
 * constant KIVORA_<NAME> in wp-config.php, the option "kivora_settings"
 * (an array keyed by name), then the default below; the filter
 * "kivora_setting_<name>" has the last word.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Settings {

	const OPTION = 'kivora_settings';

	/** Name => default. Rates are "so many per so many seconds" per address. */
	public static function defaults() {
		return array(
			// Speech.
			'tts_slots'             => self::default_slots(),
			'tts_retry_after'       => 5,
			'tts_cache_mb'          => 512,
			'tts_prespeak'          => true,
			// Counters: one view or share per reader and article in this window.
			'count_window'          => 6 * HOUR_IN_SECONDS,
			// Per address and article within the window, whatever reader ids it sends.
			'count_per_address'     => 20,
			// Throttles: array( hits, seconds ).
			'rate_login_failures'   => array( 10, 15 * MINUTE_IN_SECONDS ),
			'rate_registrations'    => array( 5, HOUR_IN_SECONDS ),
			'rate_guest_comments'   => array( 10, 10 * MINUTE_IN_SECONDS ),
			'rate_counter_hits'     => array( 300, HOUR_IN_SECONDS ),
			'rate_speech_misses'    => array( 30, 10 * MINUTE_IN_SECONDS ),
			// Guest comments from the reader.
			'guest_comments'        => true,
		);
	}

	public static function get( $name ) {
		$defaults = self::defaults();
		$value    = $defaults[ $name ] ?? null;
		$constant = 'KIVORA_' . strtoupper( $name );
		if ( defined( $constant ) ) {
			$value = constant( $constant );
		} else {
			$stored = get_option( self::OPTION, array() );
			if ( is_array( $stored ) && array_key_exists( $name, $stored ) ) {
				$value = $stored[ $name ];
			}
		}
		$value = apply_filters( 'kivora_setting_' . $name, $value );
		// A malformed value falls back to the default rather than opening the gate.
		if ( is_array( $defaults[ $name ] ?? null ) ) {
			if ( ! is_array( $value ) || count( $value ) !== 2 || (int) $value[0] < 1 || (int) $value[1] < 1 ) {
				return $defaults[ $name ];
			}
			return array( (int) $value[0], (int) $value[1] );
		}
		if ( is_int( $defaults[ $name ] ?? null ) ) {
			return max( 1, (int) $value );
		}
		return $value;
	}

	/** Half the processors, at least one: speech must leave PHP workers for pages. */
	private static function default_slots() {
		$cores = 0;
		$info  = @file_get_contents( '/proc/cpuinfo' );
		if ( is_string( $info ) ) {
			$cores = preg_match_all( '/^processor\s*:/m', $info );
		}
		return max( 1, intdiv( max( 1, (int) $cores ), 2 ) );
	}
}
